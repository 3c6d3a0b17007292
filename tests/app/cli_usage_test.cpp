// Every command's usage errors and help as a process, whole: argv, exit status,
// standard output and standard error. A usage error is one line and that command's
// synopsis on standard error, exit 2, nothing on standard output and no file touched;
// for a command or option the table does not know, one line (naming the nearest where
// one is close) and where the names are listed. Help goes to standard output with 0.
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
const std::string kTriage = "usage: quellor-cli triage [-r] [--follow-links] [--json] [--frames] FOLDER|FILE...\n";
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
    "       quellor-cli triage [-r] [--follow-links] [--json] [--frames] FOLDER|FILE...\n"
    "       quellor-cli undo [--force] FILE...\n"
    "       quellor-cli undo --all [-r] [--follow-links] FOLDER|FILE...\n"
    "       quellor-cli help [COMMAND] | COMMAND --help\n"
    "       quellor-cli --help | --version\n";

std::string error(const std::string& line, const std::string& synopsis) { return "quellor-cli: " + line + "\n" + synopsis; }
// A name the table does not know: one line, then where the names are listed.
std::string unknown(const std::string& line, const std::string& help = "quellor-cli --help") {
    return "quellor-cli: " + line + "\nsee '" + help + "'\n";
}

TEST(CliUsageTest, EveryCommandsUsageErrors) {
    test::TempDir dir;
    const test::Bytes bytes = test::aviLike(4096, 380, 1, 1);
    const std::string f = dir.write("clip.avi", bytes);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{}, error("no command given", kAll)},
        {{"frobnicate", f}, unknown("unknown command frobnicate")},
        {{"--bogus"}, unknown("unknown option --bogus")},
        {{"help", "frobnicate"}, unknown("unknown command frobnicate")},
        {{"help", "read", "copy"}, error("help takes one COMMAND", kAll)},
        {{"read"}, error("read needs at least one FILE", kRead)},
        {{"read", "--source"}, error("read needs at least one FILE", kRead)},
        {{"read", f, "--bogus"}, unknown("unknown option --bogus", "quellor-cli read --help")},
        {{"read", std::string("--\x01\n", 4), f}, unknown("unknown option --^A^J", "quellor-cli read --help")},
        {{"copy"}, error("copy needs a SOURCE and at least one TARGET", kCopy)},
        {{"copy", f}, error("copy needs a SOURCE and at least one TARGET", kCopy)},
        {{"copy", "--source", f, f}, unknown("unknown option --source", "quellor-cli copy --help")},
        {{"inspect"}, error("inspect needs at least one FILE", kInspect)},
        {{"inspect", "--json=yes", f}, error("--json takes no value", kInspect)},
        {{"repair"}, error("repair needs at least one FILE", kRepair)},
        {{"repair", "--force", f}, unknown("unknown option --force", "quellor-cli repair --help")},
        {{"find-donor", f}, error("find-donor needs a TARGET and at least one CANDIDATE", kFindDonor)},
        {{"find-donor", "-x", f, f}, unknown("unknown option -x", "quellor-cli find-donor --help")},
        {{"rescue", f}, error("rescue needs --donors and at least one CANDIDATE", kRescue)},
        {{"rescue", f, "--donors"}, error("rescue needs --donors and at least one CANDIDATE", kRescue)},
        {{"rescue", "--donors", f}, error("rescue needs one TARGET before --donors", kRescue)},
        {{"rescue", f, f, "--donors", f}, error("rescue needs one TARGET before --donors", kRescue)},
        {{"rescue", "--json", f, "--donors", f}, unknown("unknown option --json", "quellor-cli rescue --help")},
        {{"rescue", f, "--fps", "25", "--donors", f}, unknown("unknown option --fps", "quellor-cli rescue --help")},
        {{"rescue", "--no-donor"}, error("rescue --no-donor needs one TARGET", kRescueNoDonor)},
        {{"rescue", f, f, "--no-donor"}, error("rescue --no-donor needs one TARGET", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--donors", f}, unknown("unknown option --donors", "quellor-cli rescue --no-donor --help")},
        {{"rescue", f, "--no-donor", "--fps"}, error("--fps needs FPS", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--fps", "0"},
         error("--fps takes frames a second (as 25 or 30000/1001), not 0", kRescueNoDonor)},
        {{"rescue", f, "--no-donor", "--audio=44100:2"},
         error("--audio takes RATE:CHANNELS:BITS (as 44100:2:16), not 44100:2", kRescueNoDonor)},
        {{"rescue", "--all"}, error("rescue --all needs at least one FOLDER or FILE", kRescueAll)},
        {{"rescue", "--donors", f, "--all"}, error("rescue --all needs at least one FOLDER or FILE", kRescueAll)},
        {{"rescue", f, "--all", "--donors"}, error("--donors needs at least one CANDIDATE", kRescueAll)},
        {{"rescue", "--all", "--json", f}, unknown("unknown option --json", "quellor-cli rescue --all --help")},
        {{"triage"}, error("triage needs at least one FOLDER or FILE", kTriage)},
        {{"triage", "--all", f}, unknown("unknown option --all", "quellor-cli triage --help")},
        {{"undo"}, error("undo needs at least one FILE", kUndo)},
        {{"undo", "--source", f}, unknown("unknown option --source", "quellor-cli undo --help")},
        {{"undo", "--all"}, error("undo --all needs at least one FOLDER or FILE", kUndoAll)},
        {{"undo", f, "--all", "--force"}, unknown("unknown option --force", "quellor-cli undo --all --help")},
        // The nearest name where one is a slip of the keys away; the general options
        // before the name or after it.
        {{"inpsect", f}, unknown("unknown command inpsect; did you mean inspect?")},
        {{"-q", "trigae", f}, unknown("unknown command trigae; did you mean triage?")},
        {{"help", "undoo"}, unknown("unknown command undoo; did you mean undo?")},
        {{"--verison"}, unknown("unknown option --verison; did you mean --version?")},
        {{"inspect", "--jsno", f}, unknown("unknown option --jsno; did you mean --json?", "quellor-cli inspect --help")},
        {{"rescue", f, "--donors", f, "--no-undoo"},
         unknown("unknown option --no-undoo; did you mean --no-undo?", "quellor-cli rescue --help")},
        {{"repair", "-v", "--verbos", f}, unknown("unknown option --verbos; did you mean --verbose?", "quellor-cli repair --help")},
        {{"-v", "copy", f}, error("copy needs a SOURCE and at least one TARGET", kCopy)},
        {{"read", "-q"}, error("read needs at least one FILE", kRead)},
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
