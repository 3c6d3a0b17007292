// quellor-cli inspect as a process: the report and the JSON document are the engine's,
// byte for byte; exit status per the files' health; the progress bar only on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/avi/diagnosis.h"
#include "engine/avi/structure_report.h"
#include "platform/text/visible_line.h"
#include "tests/support/avi_builder.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

#include "platform/win32/src/overlapped_reads.h"

namespace quellor::avi {
namespace {

using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

test::Bytes tableFile(const std::string& name) {
    for (auto& file : test::damageTable()) {
        if (file.name == name) return file.bytes;
    }
    return {};
}

TEST(AviCliTest, ReportAndJsonAreTheEnginesAndStatusFollowsHealth) {
    test::TempDir dir;
    const std::string healthy = dir.write("healthy.avi", tableFile("two_streams"));
    const std::string damaged = dir.write("damaged.avi", tableFile("header_from_other_clip"));
    const std::string missing = dir.file("missing.avi");

    const struct {
        std::vector<std::string> files;
        int status;
    } cases[] = {
        {{healthy}, 0},
        {{healthy, damaged}, 1},
        {{missing, healthy}, 1},
    };
    for (const auto& c : cases) {
        std::string label, report, failures;
        std::vector<AviFile> models;
        for (const std::string& path : c.files) {
            label += path + " ";
            models.push_back(inspectFile(path));
            // A file that cannot be opened has no report, its failure is on standard
            // error; a report's advice names the file as a shell takes it.
            if (models.back().openFailed) {
                failures += "quellor-cli: '" + path + "': cannot open the file: code is 2 (file not found)\n";
                continue;
            }
            if (!report.empty()) report += "\n";
            for (const std::string& line : reportLines(models.back(), "'" + path + "'")) {
                report += text::VisibleLine(line) + "\n";
            }
        }
        std::vector<std::string> argv = {kCli, "inspect"};
        argv.insert(argv.end(), c.files.begin(), c.files.end());
        const auto text = runProcess(argv);
        EXPECT_EQ(text.exitCode, c.status) << label;
        EXPECT_EQ(text.out, report) << label;
        EXPECT_EQ(text.err, failures) << label;

        argv.insert(argv.begin() + 2, "--json");
        const auto json = runProcess(argv);
        EXPECT_EQ(json.exitCode, c.status) << label;
        EXPECT_EQ(json.out, jsonDocument(models)) << label;
        EXPECT_EQ(json.err, failures) << label;
    }
}

// The system calls a traced run made, by name, from strace's output file.
std::string callsIn(const std::string& trace) {
    const test::Bytes bytes = test::readAll(trace);
    return std::string(bytes.begin(), bytes.end());
}

// QUELLOR_IO_URING=0 forces the reads onto pread, as a kernel that refuses io_uring
// does: the same document, with no ring set up; without it, the reads go through one.
TEST(AviCliTest, ReadsForcedOntoPreadGiveTheSameDocument) {
    if (test::runProcess({"strace", "-V"}).exitCode != 0) GTEST_FAIL() << "strace is missing (scripts/packages-test.txt)";
    test::TempDir dir;
    test::AviBuilder opendml;
    opendml.video().audio().openDml(8).interleaved(150, {3000, 500}).newRiff().interleaved(150, {2900, 400});
    test::AviBuilder unindexed;
    unindexed.video().audio().withoutIdx1().interleaved(300, {1500, 6000});
    const std::vector<std::string> files = {dir.write("opendml.avi", opendml.build().bytes()),
                                            dir.write("unindexed.avi", unindexed.build().bytes()),
                                            dir.write("damaged.avi", tableFile("garbage_in_movi"))};
    std::string document;
    for (const char* setting : {"QUELLOR_IO_URING=1", "QUELLOR_IO_URING=0"}) {
        const std::string trace = dir.file(std::string("trace-") + setting);
        // LeakSanitizer cannot run under a tracer.
        std::vector<std::string> argv = {"env", setting, "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", trace,
                                         "-e", "trace=pread64,io_uring_setup,io_uring_enter", kCli, "inspect", "--json"};
        argv.insert(argv.end(), files.begin(), files.end());
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 1) << setting << run.err;
        if (document.empty()) document = run.out;
        EXPECT_EQ(run.out, document) << setting;
        const std::string calls = callsIn(trace);
        if (std::string(setting).ends_with("=0")) {
            EXPECT_EQ(calls.find("io_uring_setup"), std::string::npos) << setting;
            EXPECT_NE(calls.find("pread64"), std::string::npos) << setting;
        } else if (posix::readPath() == posix::ReadPath::Ring) {
            EXPECT_NE(calls.find("io_uring_enter"), std::string::npos) << setting;
        }
    }
    std::vector<AviFile> models;
    for (const std::string& path : files) models.push_back(inspectFile(path));
    EXPECT_EQ(document, jsonDocument(models));
}

TEST(AviCliTest, UsageErrorsAndUnwritableOutput) {
    test::TempDir dir;
    const std::string file = dir.write("clip.avi", tableFile("two_streams"));
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {kCli, "inspect"}, {kCli, "inspect", "--json"}, {kCli, "inspect", "--bogus", file}}) {
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 2) << argv.back();
        EXPECT_EQ(run.out, "") << argv.back();
        EXPECT_TRUE(run.err.find("usage: quellor-cli") != std::string::npos ||
                    run.err.find("\nsee 'quellor-cli inspect --help'\n") != std::string::npos)
            << run.err;
    }
    const auto dashed = runProcess({kCli, "inspect", "--", "-x.avi"});
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_EQ(dashed.err, "quellor-cli: '-x.avi': cannot open the file: code is 2 (file not found)\n");

    const auto full = runProcess({"/bin/sh", "-c", "exec \"$0\" inspect --json \"$1\" >/dev/full", kCli, file});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("cannot write the output"), std::string::npos) << full.err;
}

// Over 256 MiB, a terminal on standard error gets a progress bar; a pipe never does, nor
// does -q.
TEST(AviCliTest, ProgressBarOnlyOnATerminalForLargeFiles) {
    test::TempDir dir;
    test::AviBuilder builder;
    builder.video().sparsePayloads().chunks(0, 80, 4u << 20);
    const std::string big = dir.file("big.avi");
    builder.build().image.writeTo(big);
    const std::string small = dir.write("small.avi", tableFile("two_streams"));

    const auto piped = runProcess({kCli, "inspect", big});
    EXPECT_EQ(piped.exitCode, 0) << piped.out;
    EXPECT_EQ(piped.err, "");

    // script(1) gives the program a terminal and copies what it shows to our pipe.
    const auto onTerminal = runProcess({"script", "-qec", kCli + " inspect " + big + " >/dev/null", "/dev/null"});
    EXPECT_NE(onTerminal.out.find("100% " + big), std::string::npos) << onTerminal.out;
    const auto smallOnTerminal =
        runProcess({"script", "-qec", kCli + " inspect " + small + " >/dev/null", "/dev/null"});
    EXPECT_EQ(smallOnTerminal.out.find('%'), std::string::npos) << smallOnTerminal.out;
    // Quiet asks for errors and warnings alone, before or after the command.
    for (const char* quiet : {" -q inspect ", " inspect -q "}) {
        const auto quietOnTerminal = runProcess({"script", "-qec", kCli + quiet + big + " >/dev/null", "/dev/null"});
        EXPECT_EQ(quietOnTerminal.out.find('%'), std::string::npos) << quiet << quietOnTerminal.out;
    }
}

}  // namespace
}  // namespace quellor::avi
