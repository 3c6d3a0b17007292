// Every command's usage errors and help as a process, whole: argv, exit status,
// standard output and standard error. A usage error is one line and that command's
// synopsis on standard error, exit 2, nothing on standard output and no file touched;
// help goes to standard output with 0.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

const std::string kCli = QUELLOR_CLI_PATH;

const std::string kRead = "usage: quellor-cli read [--source] FILE...\n";
const std::string kCopy = "usage: quellor-cli copy [--check] [--repair] [--no-undo] SOURCE TARGET...\n";
const std::string kInspect = "usage: quellor-cli inspect [--json] [--frames] FILE...\n";
const std::string kRepair = "usage: quellor-cli repair [--no-undo] [--cut-damaged] FILE...\n";
const std::string kFindDonor = "usage: quellor-cli find-donor [-r] [--json] TARGET CANDIDATE...\n";
const std::string kRescue = "usage: quellor-cli rescue [-r] [--no-undo] TARGET --donors CANDIDATE...\n";
const std::string kRescueNoDonor =
    "usage: quellor-cli rescue --no-donor [--no-undo] [--audio RATE:CHANNELS:BITS] [--fps FPS] TARGET\n";
const std::string kRescueAll =
    "usage: quellor-cli rescue --all [-r] [--follow-links] [--no-undo] FOLDER|FILE... [--donors CANDIDATE...]\n";
const std::string kTriage = "usage: quellor-cli triage [-r] [--follow-links] [--json] FOLDER|FILE...\n";
const std::string kUndo = "usage: quellor-cli undo [--force] FILE...\n";
const std::string kUndoAll = "usage: quellor-cli undo --all [-r] [--follow-links] FOLDER|FILE...\n";
const std::string kAll =
    "usage: quellor-cli read [--source] FILE...\n"
    "       quellor-cli copy [--check] [--repair] [--no-undo] SOURCE TARGET...\n"
    "       quellor-cli inspect [--json] [--frames] FILE...\n"
    "       quellor-cli repair [--no-undo] [--cut-damaged] FILE...\n"
    "       quellor-cli find-donor [-r] [--json] TARGET CANDIDATE...\n"
    "       quellor-cli rescue [-r] [--no-undo] TARGET --donors CANDIDATE...\n"
    "       quellor-cli rescue --no-donor [--no-undo] [--audio RATE:CHANNELS:BITS] [--fps FPS] TARGET\n"
    "       quellor-cli rescue --all [-r] [--follow-links] [--no-undo] FOLDER|FILE... [--donors CANDIDATE...]\n"
    "       quellor-cli triage [-r] [--follow-links] [--json] FOLDER|FILE...\n"
    "       quellor-cli undo [--force] FILE...\n"
    "       quellor-cli undo --all [-r] [--follow-links] FOLDER|FILE...\n"
    "       quellor-cli help [COMMAND] | COMMAND --help\n"
    "       quellor-cli --help | --version\n";

std::string error(const std::string& line, const std::string& synopsis) { return "quellor-cli: " + line + "\n" + synopsis; }

TEST(CliUsageTest, EveryCommandsUsageErrors) {
    test::TempDir dir;
    const test::Bytes bytes = test::aviLike(4096, 380, 1, 1);
    const std::string f = dir.write("clip.avi", bytes);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, error("no command given", kAll)},
        {{"frobnicate", f}, error("unknown command frobnicate", kAll)},
        {{"--bogus"}, error("unknown option --bogus", kAll)},
        {{"help", "frobnicate"}, error("unknown command frobnicate", kAll)},
        {{"help", "read", "copy"}, error("help takes one COMMAND", kAll)},
        {{"read"}, error("read needs at least one FILE", kRead)},
        {{"read", "--source"}, error("read needs at least one FILE", kRead)},
        {{"read", f, "--bogus"}, error("unknown option --bogus", kRead)},
        {{"read", std::string("--\x01\n", 4), f}, error("unknown option --^A^J", kRead)},
        {{"copy"}, error("copy needs a SOURCE and at least one TARGET", kCopy)},
        {{"copy", f}, error("copy needs a SOURCE and at least one TARGET", kCopy)},
        {{"copy", "--source", f, f}, error("unknown option --source", kCopy)},
        {{"inspect"}, error("inspect needs at least one FILE", kInspect)},
        {{"inspect", "--json=yes", f}, error("--json takes no value", kInspect)},
        {{"repair"}, error("repair needs at least one FILE", kRepair)},
        {{"repair", "--force", f}, error("unknown option --force", kRepair)},
        {{"find-donor", f}, error("find-donor needs a TARGET and at least one CANDIDATE", kFindDonor)},
        {{"find-donor", "-x", f, f}, error("unknown option -x", kFindDonor)},
        {{"rescue", f}, error("rescue needs --donors and at least one CANDIDATE", kRescue)},
        {{"rescue", f, "--donors"}, error("rescue needs --donors and at least one CANDIDATE", kRescue)},
        {{"rescue", "--donors", f}, error("rescue needs one TARGET before --donors", kRescue)},
        {{"rescue", f, f, "--donors", f}, error("rescue needs one TARGET before --donors", kRescue)},
        {{"rescue", "--json", f, "--donors", f}, error("unknown option --json", kRescue)},
        {{"rescue", f, "--fps", "25", "--donors", f}, error("unknown option --fps", kRescue)},
        {{"rescue", "--no-donor"}, error("rescue --no-donor needs one TARGET", kRescueNoDonor)},
        {{"rescue", f, f, "--no-donor"}, error("rescue --no-donor needs one TARGET", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--donors", f}, error("unknown option --donors", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--fps"}, error("--fps needs FPS", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--fps", "0"},
         error("--fps takes frames a second (as 25 or 30000/1001), not 0", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--audio=44100:2"},
         error("--audio takes RATE:CHANNELS:BITS (as 44100:2:16), not 44100:2", kRescueNoDonor)},
        {{"rescue", "--all"}, error("rescue --all needs at least one FOLDER or FILE", kRescueAll)},
        {{"rescue", "--donors", f, "--all"}, error("rescue --all needs at least one FOLDER or FILE", kRescueAll)},
        {{"rescue", f, "--all", "--donors"}, error("--donors needs at least one CANDIDATE", kRescueAll)},
        {{"rescue", "--all", "--json", f}, error("unknown option --json", kRescueAll)},
        {{"triage"}, error("triage needs at least one FOLDER or FILE", kTriage)},
        {{"triage", "--all", f}, error("unknown option --all", kTriage)},
        {{"undo"}, error("undo needs at least one FILE", kUndo)},
        {{"undo", "--source", f}, error("unknown option --source", kUndo)},
        {{"undo", "--all"}, error("undo --all needs at least one FOLDER or FILE", kUndoAll)},
        {{"undo", f, "--all", "--force"}, error("unknown option --force", kUndoAll)},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        std::vector<std::string> argv = {kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = test::runProcess(argv);
        EXPECT_EQ(run.exitCode, 2) << label;
        EXPECT_EQ(run.out, "") << label;
        EXPECT_EQ(run.err, c.err) << label;
    }
    EXPECT_EQ(test::readAll(f), bytes) << "no usage error touches a file";
}

// Each command's help, asked either way, is its synopsis, what it does and its options.
TEST(CliUsageTest, EveryCommandsHelp) {
    const auto read = test::runProcess({kCli, "read", "--help"});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(read.out, kRead +
                            "\n"
                            "print the header summary of each FILE as the window's Read does\n"
                            "\n"
                            "options:\n"
                            "  --source          in the wording of the source row's Read\n"
                            "  -h, --help        print this command's synopsis and options, and exit\n"
                            "  --                end the options: every argument after it is a file\n");
    for (const std::string* synopsis : {&kRead, &kCopy, &kInspect, &kRepair, &kFindDonor, &kRescue, &kTriage, &kUndo}) {
        const std::string name = synopsis->substr(19, synopsis->find(' ', 19) - 19);
        const auto asked = test::runProcess({kCli, "help", name});
        const auto flag = test::runProcess({kCli, name, "x.avi", "-h", "--bogus"});
        EXPECT_EQ(asked.exitCode, 0) << name;
        EXPECT_EQ(flag.exitCode, 0) << name;
        EXPECT_EQ(asked.err + flag.err, "") << name;
        EXPECT_EQ(asked.out.rfind(*synopsis + "\n", 0), 0u) << name << "\n" << asked.out;
        EXPECT_NE(asked.out.find("\noptions:\n"), std::string::npos) << name;
        EXPECT_EQ(flag.out, asked.out) << name;
    }
    // A command's second form has its own help, asked with its option.
    const struct {
        const char* name;
        const char* form;
        const std::string* synopsis;
    } forms[] = {{"rescue", "--no-donor", &kRescueNoDonor}, {"rescue", "--all", &kRescueAll}, {"undo", "--all", &kUndoAll}};
    for (const auto& form : forms) {
        const auto flag = test::runProcess({kCli, form.name, form.form, "-h"});
        EXPECT_EQ(flag.exitCode, 0) << form.name << " " << form.form;
        EXPECT_EQ(flag.out.rfind(*form.synopsis + "\n", 0), 0u) << form.name << " " << form.form << "\n" << flag.out;
    }
    const auto general = test::runProcess({kCli, "help"});
    EXPECT_EQ(general.exitCode, 0);
    EXPECT_EQ(general.out.rfind(kAll + "\n", 0), 0u) << general.out;
    EXPECT_EQ(general.out, test::runProcess({kCli, "--help"}).out);
}

}  // namespace
}  // namespace quellor
