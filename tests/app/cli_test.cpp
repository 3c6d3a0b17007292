// quellor-cli as a whole process: exact standard output, exit status, usage errors.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

// copy keeps undo records: in a state folder of this program's, never the user's.
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

using test::aviSummary;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;

std::string joined(const test::Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(CliTest, VersionAndHelp) {
    const auto version = runProcess({kCli, "--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "quellor-cli 1.0.0.0\n");
    EXPECT_EQ(version.err, "");
    const auto help = runProcess({kCli, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: quellor-cli read [--source] FILE...\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
}

TEST(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    test::TempDir dir;
    const std::string file = dir.write("clip.avi", test::aviLike(4096, 380, 1, 1));
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"--help"},
        {"read", file},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", kCli};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 1) << args.front();
        EXPECT_NE(run.err.find("cannot write the output"), std::string::npos) << args.front() << run.err;
    }
}

TEST(CliTest, UsageErrorsExitWithTwoAndPrintNothingOnStandardOutput) {
    test::TempDir dir;
    const std::string file = dir.write("clip.avi", test::aviLike(4096, 380, 1, 1));
    const std::vector<std::vector<std::string>> cases = {
        {kCli},
        {kCli, "frobnicate", file},
        {kCli, "read"},
        {kCli, "read", "--source"},
        {kCli, "copy", file},
        {kCli, "copy"},
        {kCli, "read", "--bogus", file},
        {kCli, "copy", "--source", file, file},
    };
    for (const auto& argv : cases) {
        std::string label;
        for (const std::string& arg : argv) label += arg + " ";
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, 2) << label;
        EXPECT_EQ(run.out, "") << label;
        // The synopsis, or for a name the table does not know where the names are listed.
        EXPECT_TRUE(run.err.find("usage: quellor-cli") != std::string::npos ||
                    run.err.find("\nsee 'quellor-cli ") != std::string::npos)
            << label << run.err;
    }
    EXPECT_EQ(test::readAll(file), test::aviLike(4096, 380, 1, 1)) << "no usage error touches a file";
}

TEST(CliTest, ReadPrintsTheLogLineByLine) {
    test::TempDir dir;
    Bytes bytes = test::aviLike(4096, 380, 900, 1);
    bytes[1] = 0;  // "R\0FF"
    const std::string zeroCode = dir.write("zero.avi", bytes);
    const std::string good = dir.write("good.avi", test::aviLike(5000, 100, 7, 2));
    const std::string missing = dir.file("missing.avi");

    // Control bytes show as the log view shows them: the zero byte as "^@".
    const auto one = runProcess({kCli, "read", zeroCode});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(one.err, "");
    const std::string expected = "Reading \"" + zeroCode + "\"\n   RIFF : [R^@FF]\n" +
                                 joined({"   Size : 900", "   TYPE : [AVI ]", "   LIST : [LIST]", "   Size : 380",
                                         "   Total header length to set is : 396"});
    EXPECT_EQ(one.out, expected) << test::describe({one.out});

    const auto source = runProcess({kCli, "read", "--source", good});
    EXPECT_EQ(source.exitCode, 0);
    EXPECT_EQ(source.out, joined({"Reading \"" + good + "\""}) + joined(aviSummary(7, 100, true)));

    // Every file is read, in order; one failure makes the status 1.
    const auto mixed = runProcess({kCli, "read", missing, good});
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_EQ(mixed.out, joined({"Reading \"" + missing + "\"", "   Failed opening the file. code is 2",
                                 "Reading \"" + good + "\""}) +
                             joined(aviSummary(7, 100, false)));
    EXPECT_EQ(mixed.err, "");

    // "//./" leads into the device namespace on Windows only; here it is the root.
    const auto slashDot = runProcess({kCli, "read", "//." + good});
    EXPECT_EQ(slashDot.exitCode, 0);
    EXPECT_EQ(slashDot.out, joined({"Reading \"//." + good + "\""}) + joined(aviSummary(7, 100, false)));

    // "--" lets a name start with a dash.
    const auto dashed = runProcess({kCli, "read", "--", "-x"});
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_EQ(dashed.out, joined({"Reading \"-x\"", "   Failed opening the file. code is 2"}));
}

TEST(CliTest, CopyRepairsEachTargetFromOneSource) {
    test::TempDir dir;
    const Bytes source = test::aviLike(6000, 380, 5000, 9);
    const std::string sourcePath = dir.write("good.avi", source);
    const Bytes t1 = test::aviLike(8000, 380, 7000, 1);
    const Bytes t2 = test::aviLike(4096, 100, 4000, 2);
    const std::string p1 = dir.write("t1.avi", t1);
    const std::string p2 = dir.write("t2.avi", t2);
    const std::string missing = dir.file("missing.avi");

    const auto run = runProcess({kCli, "copy", sourcePath, p1, missing, p2});
    EXPECT_EQ(run.exitCode, 1);
    // The fit check speaks on standard error only; these targets hold no data it can judge.
    const std::string noData = ": decides nothing (target_unrecognised): The target's data cannot be recognised: "
                               "it holds no data chunks.\n";
    EXPECT_EQ(run.err, "quellor-cli: check of " + p1 + noData + "quellor-cli: check of " + missing +
                           ": decides nothing (target_unreadable): The target cannot be opened: code is 2 (file not found).\n" +
                           "quellor-cli: check of " + p2 + noData);
    const std::string expected =
        joined({"Copying from \"" + sourcePath + "\" to \"" + p1 + "\"", "  Reading \"" + p1 + "\""}) +
        joined(aviSummary(7000, 380, true)) + joined({"  Reading \"" + sourcePath + "\""}) +
        joined(aviSummary(5000, 380, true)) + " O.K.\n" +
        joined({"Copying from \"" + sourcePath + "\" to \"" + missing + "\"", "  Reading \"" + missing + "\"",
                "   Failed opening the file. code is 2"}) +
        joined({"Copying from \"" + sourcePath + "\" to \"" + p2 + "\"", "  Reading \"" + p2 + "\""}) +
        joined(aviSummary(4000, 100, true)) +
        joined({"  Reading \"" + sourcePath + "\"", "   Warning : Headers have different length."}) +
        joined(aviSummary(5000, 380, true)) + " O.K.\n";
    EXPECT_EQ(run.out, expected);
    for (const auto& [path, before] : {std::pair{p1, t1}, std::pair{p2, t2}}) {
        const Bytes after = test::readAll(path);
        ASSERT_EQ(after.size(), before.size()) << path;
        EXPECT_TRUE(std::equal(after.begin(), after.begin() + 396, source.begin())) << path;
        EXPECT_TRUE(std::equal(after.begin() + 396, after.end(), before.begin() + 396)) << path;
    }

    const auto allGood = runProcess({kCli, "copy", sourcePath, p1});
    EXPECT_EQ(allGood.exitCode, 0);
}

TEST(CliTest, APathHoldingLineBreaksStaysOnItsOwnLines) {
    test::TempDir dir;
    const std::string good = dir.write("good.avi", test::aviLike(6000, 380, 5000, 9));
    const auto run = runProcess({kCli, "copy", good, "bad\n O.K.\nx"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string shown = "\"bad^J O.K.^Jx\"";
    const std::string copying = "Copying from \"" + good + "\" to " + shown + "\n";
    const std::string reading = "  Reading " + shown + "\n";
    ASSERT_EQ(run.out.rfind(copying + reading + "   Failed opening the file. code is ", 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
    EXPECT_EQ(run.out.find("\n O.K.\n"), std::string::npos) << "no line may read \" O.K.\"";
}

// A name or an argument is outside input on standard error too: a control byte there
// (a line break, an escape that erases the line) is shown as its caret mark, so no name
// can print a line of its own or move a terminal's cursor.
TEST(CliTest, NamesOnStandardErrorAreShownAsTheLogShowsThem) {
    test::TempDir dir;
    const std::string forged = "\x1b[2K\r O.K.\n";  // erase the line, then a success of its own
    const std::string shown = "^[[2K^M O.K.^J";
    // A file of over 256 MiB (a hole) draws the progress bar, on a terminal only.
    const std::string big = dir.file("big" + forged + ".avi");
    {
        test::writeAll(big, test::aviLike(4096, 380, 1, 1));
        std::filesystem::resize_file(big, std::uint64_t{300} << 20);
    }
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string expected;  // in what it printed on standard error
    };
    const Case cases[] = {
        {"an unknown option", {kCli, "read", "--bogus" + forged, big}, "unknown option --bogus" + shown},
        {"an unknown command", {kCli, "frob" + forged}, "unknown command frob" + shown},
        {"an unknown option of inspect", {kCli, "inspect", "--x" + forged, big}, "unknown option --x" + shown},
        {"an unknown option of repair", {kCli, "repair", "--x" + forged, big}, "unknown option --x" + shown},
        // The name in single quotes: it holds no quote, and nothing else is special there.
        {"the progress bar, on a terminal",
         {"script", "-qec", "'" + kCli + "' inspect '" + big + "' >/dev/null", "/dev/null"}, "big" + shown + ".avi"},
    };
    for (const Case& c : cases) {
        const auto run = runProcess(c.argv);
        // script(1) hands the terminal's output on as its own standard output.
        const std::string printed = c.argv.front() == "script" ? run.out : run.err;
        EXPECT_NE(printed.find(c.expected), std::string::npos) << c.name << ": " << printed;
        EXPECT_EQ(printed.find('\x1b'), std::string::npos) << c.name << ": " << printed;
    }
}

// quellor-cli started by a shell that closed standard streams or set a file-size limit:
// nothing it prints may land in a file it opens (a closed descriptor is the next file's
// number), and a write the limit stops fails with a code, the target as it was.
TEST(CliTest, ClosedStreamsAndFileSizeLimitNeverDamageATarget) {
    test::TempDir dir;
    const Bytes source = test::aviLike(9000, 4664, 5000, 9);
    const std::string sourcePath = dir.write("good.avi", source);
    struct Case {
        const char* name;
        std::string shell;  // runs "$0" "$@": quellor-cli and its arguments
        const char* command;
        int exitCode;
        std::string lastLine;  // on standard output, when it is open
        bool transplanted;
    };
    const Case cases[] = {
        {"copy, standard output closed", "exec \"$0\" \"$@\" >&-", "copy", 0, "", true},
        {"copy, all three closed", "exec \"$0\" \"$@\" <&- >&- 2>&-", "copy", 0, "", true},
        {"copy, standard input closed", "exec \"$0\" \"$@\" <&-", "copy", 0, " O.K.", true},
        {"read, standard output closed", "exec \"$0\" \"$@\" >&-", "read", 0, "", false},
        {"copy under a file-size limit of 4 KiB", "ulimit -f 4; exec \"$0\" \"$@\"", "copy", 1,
         "   Failed writing the file. code is 223", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {"bash", "-c", c.shell, kCli, c.command};
        if (std::string(c.command) == "copy") argv.push_back(sourcePath);
        std::vector<std::pair<std::string, Bytes>> targets;
        for (int i = 0; i < 40; ++i) {
            const Bytes bytes = test::aviLike(9000, 4664, 7000, static_cast<std::uint8_t>(i));
            targets.emplace_back(dir.write("t" + std::to_string(i) + ".avi", bytes), bytes);
            argv.push_back(targets.back().first);
        }
        const auto run = runProcess(argv);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
        if (c.lastLine.empty()) {
            EXPECT_EQ(run.out, "") << c.name;
        } else {
            EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), c.lastLine + "\n") << c.name;
        }
        for (const auto& [path, before] : targets) {
            Bytes expected = before;
            if (c.transplanted) std::copy(source.begin(), source.begin() + 4680, expected.begin());
            EXPECT_EQ(test::readAll(path), expected) << c.name << ": " << path;
        }
    }
}

}  // namespace
}  // namespace quellor
