// quellor-cli's failures at run time, as a process, whole: what each command beyond the
// window's Read and Copy says when the system refuses a file (standard error, one line:
// the file as a shell takes it, the system's words beside the code), what stays on
// standard output, and -q, under which Read's and Copy's failures are said that way too.
// Read's own lines are the window's, failures among them, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/avi_builder.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

const std::string kCli = QUELLOR_CLI_PATH;

// repair, rescue and undo look for undo records: in a state folder of this program's.
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

TEST(CliErrorsTest, EachFailureIsOneLineOnStandardErrorWithTheSystemsWords) {
    test::TempDir dir;
    const std::string missing = dir.file("missing.avi");
    const std::string noFolder = dir.file("no-folder") + "/clip.avi";
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const std::string quote = dir.file("it's here.avi");
    // A line break and a quote in the name: the shell's $'...' names it exactly, on one
    // visible line.
    const std::string broken = dir.file("two\nlines'.avi");
    const std::string brokenQuoted = "$'" + dir.file("two\\x0alines\\'.avi") + "'";
    const std::string good = dir.write("good.avi", test::aviLike(4096, 380, 1, 1));
    const std::string q = "'" + missing + "'";
    const std::string notFound = ": cannot open the file: code is 2 (file not found)";
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{"repair", missing}, "Repairing \"" + missing + "\"\n", "quellor-cli: " + q + notFound + "\n"},
        {{"-q", "repair", missing}, "", "quellor-cli: " + q + notFound + "\n"},
        {{"repair", "-v", "--no-undo", missing}, "Repairing \"" + missing + "\"\n",
         "quellor-cli: " + q + notFound + "\nquellor-cli: " + q + ": not healthy\n"},
        {{"repair", folder}, "Repairing \"" + folder + "\"\n",
         "quellor-cli: '" + folder + "': cannot open the file: code is 5 (access denied)\n"},
        {{"repair", quote}, "Repairing \"" + quote + "\"\n",
         "quellor-cli: '" + dir.file("it'\\''s here.avi") + "'" + notFound + "\n"},
        {{"repair", broken}, "Repairing \"" + dir.file("two^Jlines'.avi") + "\"\n",
         "quellor-cli: " + brokenQuoted + ": cannot open the file: code is 123 (not a valid name)\n"},
        {{"rescue", missing, "--donors", good}, "Rescuing \"" + missing + "\"\n",
         "quellor-cli: " + q + notFound + "; nothing was changed.\n"},
        {{"rescue", "--no-donor", noFolder}, "Rescuing \"" + noFolder + "\" from its data alone\n",
         "quellor-cli: '" + noFolder + "': cannot open the file: code is 3 (path not found); nothing was changed.\n"},
        {{"undo", missing}, "Undoing \"" + missing + "\"\n", "quellor-cli: " + q + notFound + "\n"},
        {{"--quiet", "undo", folder}, "", "quellor-cli: '" + folder + "': cannot open the file: code is 5 (access denied)\n"},
        // inspect has no report of a file it cannot open.
        {{"inspect", missing}, "", "quellor-cli: " + q + notFound + "\n"},
        {{"inspect", noFolder}, "", "quellor-cli: '" + noFolder + "': cannot open the file: code is 3 (path not found)\n"},
        // The window's Read: its lines as they were, failures among them, unless -q.
        {{"read", missing}, "Reading \"" + missing + "\"\n   Failed opening the file. code is 2\n", ""},
        {{"read", "-q", missing, good}, "", "quellor-cli: " + q + notFound + "\n"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = test::runProcess(argv);
        EXPECT_EQ(run.exitCode, 1) << label;
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, c.err) << label;
    }
    EXPECT_TRUE(test::StateHome::records().empty()) << "a failed command kept a record";
    EXPECT_EQ(test::readAll(good), test::aviLike(4096, 380, 1, 1));
}

// copy goes on where the source's header claims other lengths than a target holds (the
// window's Copy does the same), and says in one more line what then makes them agree,
// naming the target as a shell takes it; copy --repair, which does, has no such line.
TEST(CliErrorsTest, CopyOfAHeaderOfOtherLengthsSaysWhatMakesThemAgree) {
    test::TempDir dir;
    const auto clip = [](std::size_t frames) {
        return test::AviBuilder().video().audio().jpegFrameStarts().interleaved(frames, {1000, 640}).build().bytes();
    };
    const std::string source = dir.write("short.avi", clip(10));
    const std::string target = dir.write("it's long.avi", clip(20));
    const std::string quoted = "'" + dir.file("it'\\''s long.avi") + "'";
    const std::string advice = "quellor-cli: warning: after this copy the header of " + quoted +
                               " claims another length than its data holds; quellor-cli repair " + quoted +
                               " then makes them agree (copy --repair does both in one change)\n";
    const auto copy = test::runProcess({kCli, "copy", source, target});
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_NE(copy.err.find("(length_differs)"), std::string::npos) << copy.err;
    EXPECT_NE(copy.err.find(advice), std::string::npos) << copy.err;
    EXPECT_EQ(copy.out.substr(copy.out.size() - 6), " O.K.\n") << copy.out;

    const std::string other = dir.write("other.avi", clip(20));
    const auto repaired = test::runProcess({kCli, "copy", "--repair", source, other});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_EQ(repaired.err.find("warning: after this copy"), std::string::npos) << repaired.err;
}

}  // namespace
}  // namespace quellor
