// quellor-cli when memory runs out: every allocation from the Nth on fails (a preloaded
// operator new), for N across a whole run. The command ends with one line and status 1,
// never by a signal, and each file is as before, as the change left it, or its undo
// record puts it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/avi_builder.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;
// The same program with the C++ runtime as a shared library, so that the preloaded
// operator new is the one it calls.
const std::string kPreloadable = QUELLOR_CLI_SHARED_RUNTIME;
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);
const std::string kOutOfMemory =
    "quellor-cli: out of memory: stopped. A file whose change had begun keeps its undo record: quellor-cli undo FILE "
    "puts it back.\n";

// A clip whose frames no fit check looks into (H.264 of a pattern), whole or cut short
// in its last chunk before its index was written.
Bytes clipBytes(bool cut) {
    test::AviBuilder b;
    b.video(320, 240, 25, "H264").audio().interleaved(10, {1000, 640});
    if (!cut) return b.build().bytes();
    Bytes bytes = b.withoutIdx1().build().bytes();
    bytes.resize(bytes.size() - 300);
    return bytes;
}

test::ProcessResult runFailingAt(long nth, const std::vector<std::string>& args, bool count = false) {
    std::vector<std::string> argv = {"env", std::string("LD_PRELOAD=") + QUELLOR_FAILING_NEW,
                                     "QUELLOR_FAIL_NEW_AT=" + std::to_string(nth)};
    if (count) argv.push_back("QUELLOR_COUNT_NEW=1");
    argv.push_back(kPreloadable);
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

TEST(CliMemoryTest, MemoryRunningOutAnywhereEndsTheCommandWithALineAndLosesNothing) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's own operator new cannot be preloaded over";
#endif
    test::TempDir dir;
    const Bytes cut = clipBytes(true), healthy = clipBytes(false);
    const std::string clip = dir.file("clip.avi"), card = dir.file("card");
    fs::create_directories(card);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, Bytes>> files;
    } rows[] = {
        {"repair", {"repair", clip}, {{clip, cut}}},
        // The clips named one by one: GCC's library walks a folder in functions that may
        // not throw, where running out of memory ends any process (std::terminate).
        {"rescue --all",
         {"rescue", "--all", card + "/a.avi", card + "/b.avi"},
         {{card + "/a.avi", healthy}, {card + "/b.avi", cut}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reset = [&] {
            test::StateHome::clearRecords();
            for (const auto& [path, bytes] : row.files) test::writeAll(path, bytes);
        };
        reset();
        const auto whole = runFailingAt(0, row.args, true);
        ASSERT_EQ(whole.exitCode, 0) << whole.out << whole.err;
        const std::string counted = whole.err.substr(whole.err.rfind("operator new calls: ") + 20);
        const long calls = std::stol(counted);
        ASSERT_GT(calls, 50) << whole.err;
        std::vector<Bytes> done;
        for (const auto& [path, bytes] : row.files) done.push_back(test::readAll(path));

        std::set<std::string> reached;
        for (long nth = 1; nth <= calls; nth += std::max(1L, calls / 150)) {
            const std::string label = "allocation " + std::to_string(nth) + " of " + std::to_string(calls);
            reset();
            const auto run = runFailingAt(nth, row.args);
            bool asBefore = true, asDone = true;
            for (std::size_t f = 0; f < row.files.size(); ++f) {
                const Bytes now = test::readAll(row.files[f].first);
                asBefore &= now == row.files[f].second;
                asDone &= now == done[f];
            }
            if (run.exitCode == 0) {
                // Out of memory only once nothing more needed any: the run is whole.
                EXPECT_TRUE(asDone) << label;
                reached.insert("whole");
                continue;
            }
            ASSERT_EQ(run.exitCode, 1) << label << "\n" << run.out << run.err;
            // The line of the entry, or the apply's own refusal where nothing after it
            // needed memory.
            const bool told = run.err.size() >= kOutOfMemory.size() &&
                              run.err.substr(run.err.size() - kOutOfMemory.size()) == kOutOfMemory;
            EXPECT_TRUE(told || run.out.find("not enough memory") != std::string::npos)
                << label << "\n" << run.out << run.err;
            if (asBefore) {
                reached.insert("as before");
                continue;
            }
            reached.insert(asDone ? "changed, as the change left it" : "changed part way");
            // Whatever was begun, undo gives every byte back.
            const auto undo = runProcess({kCli, "undo", "--all", row.name == std::string("repair") ? dir.file("") : card});
            EXPECT_EQ(undo.exitCode, 0) << label << "\n" << undo.out << undo.err;
            for (const auto& [path, bytes] : row.files) EXPECT_EQ(test::readAll(path), bytes) << label << ": " << path;
        }
        EXPECT_EQ(reached.count("as before"), 1u);
        EXPECT_GE(reached.size(), 2u) << "the sweep never reached the change";
        for (const std::string& moment : reached) std::cout << row.name << ": " << moment << "\n";
    }
    test::StateHome::clearRecords();
}

}  // namespace
}  // namespace quellor
