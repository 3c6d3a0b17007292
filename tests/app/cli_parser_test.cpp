// The one command-line rule on a table of lines: options anywhere until "--", rescue's
// --donors mark even after it, a command's second form picked by its option, help in
// every form, and each kind of usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli_parser.h"

namespace quellor::cli {
namespace {

using Kind = ParsedLine::Kind;

TEST(CliParserTest, TableOfCommandLines) {
    const struct {
        std::vector<std::string> args;
        Kind kind;
        const char* command;            // the row's name and form; nullptr: none
        std::vector<std::string> given;  // long names, in order
        std::vector<std::string> operands;
        int markAt;                      // -1: no mark
        const char* problem;
    } cases[] = {
        {{"read", "a.avi", "--source", "b.avi"}, Kind::Run, "read", {"--source"}, {"a.avi", "b.avi"}, -1, ""},
        {{"read", "--", "--source", "-"}, Kind::Run, "read", {}, {"--source", "-"}, -1, ""},
        {{"read", "-", "x"}, Kind::Run, "read", {}, {"-", "x"}, -1, ""},
        {{"copy", "s", "t", "--repair", "--check"}, Kind::Run, "copy", {"--check", "--repair"}, {"s", "t"}, -1, ""},
        {{"find-donor", "t", "-r", "dir", "--json"}, Kind::Run, "find-donor", {"--json", "--recursive"}, {"t", "dir"}, -1, ""},
        {{"find-donor", "--recursive", "t", "c"}, Kind::Run, "find-donor", {"--recursive"}, {"t", "c"}, -1, ""},
        {{"rescue", "t", "--donors", "a", "-r", "b"}, Kind::Run, "rescue", {"--donors", "--recursive"}, {"t", "a", "b"}, 1, ""},
        {{"rescue", "--", "-t", "--donors", "-a"}, Kind::Run, "rescue", {"--donors"}, {"-t", "-a"}, 1, ""},
        {{"rescue", "t", "--donors", "a", "--donors", "b"}, Kind::Run, "rescue", {"--donors"}, {"t", "a", "b"}, 1, ""},
        {{"undo", "f", "--force", "--force"}, Kind::Run, "undo", {"--force"}, {"f"}, -1, ""},
        {{"rescue", "card", "--all", "-r"}, Kind::Run, "rescue --all", {"--recursive"}, {"card"}, -1, ""},
        {{"rescue", "--all", "card", "--donors", "x"}, Kind::Run, "rescue --all", {"--donors"}, {"card", "x"}, 1, ""},
        {{"rescue", "t", "--donors", "--", "--all"}, Kind::Run, "rescue", {"--donors"}, {"t", "--all"}, 1, ""},
        {{"triage", "-r", "card", "--json"}, Kind::Run, "triage", {"--json", "--recursive"}, {"card"}, -1, ""},
        {{"undo", "--all", "card"}, Kind::Run, "undo --all", {}, {"card"}, -1, ""},
        {{"undo", "--all", "card", "--force"}, Kind::UsageError, "undo --all", {}, {}, -1, "unknown option --force"},
        {{"--help"}, Kind::Help, nullptr, {}, {}, -1, ""},
        {{"-h"}, Kind::Help, nullptr, {}, {}, -1, ""},
        {{"help"}, Kind::Help, nullptr, {}, {}, -1, ""},
        {{"--version"}, Kind::Version, nullptr, {}, {}, -1, ""},
        {{"help", "copy"}, Kind::CommandHelp, "copy", {}, {}, -1, ""},
        {{"copy", "--help"}, Kind::CommandHelp, "copy", {}, {}, -1, ""},
        {{"inspect", "a.avi", "-h", "--bogus"}, Kind::CommandHelp, "inspect", {}, {}, -1, ""},
        {{"read", "--", "--help"}, Kind::Run, "read", {}, {"--help"}, -1, ""},
        {{}, Kind::UsageError, nullptr, {}, {}, -1, "no command given"},
        {{"frobnicate"}, Kind::UsageError, nullptr, {}, {}, -1, "unknown command frobnicate"},
        {{"--bogus"}, Kind::UsageError, nullptr, {}, {}, -1, "unknown option --bogus"},
        {{"help", "frobnicate"}, Kind::UsageError, nullptr, {}, {}, -1, "unknown command frobnicate"},
        {{"help", "copy", "read"}, Kind::UsageError, nullptr, {}, {}, -1, "help takes one COMMAND"},
        {{"read"}, Kind::UsageError, "read", {}, {}, -1, "read needs at least one FILE"},
        {{"read", "--source"}, Kind::UsageError, "read", {}, {}, -1, "read needs at least one FILE"},
        {{"read", "-x", "a"}, Kind::UsageError, "read", {}, {}, -1, "unknown option -x"},
        {{"read", "--force", "a"}, Kind::UsageError, "read", {}, {}, -1, "unknown option --force"},
        {{"inspect", "--json=yes", "a"}, Kind::UsageError, "inspect", {}, {}, -1, "--json takes no value"},
        {{"copy", "s"}, Kind::UsageError, "copy", {}, {}, -1, "copy needs a SOURCE and at least one TARGET"},
        {{"find-donor", "-rj", "t", "c"}, Kind::UsageError, "find-donor", {}, {}, -1, "unknown option -rj"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        const ParsedLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.kind, c.kind) << label;
        EXPECT_EQ(line.call.command != nullptr ? commandLabel(*line.call.command) : "", c.command != nullptr ? c.command : "")
            << label;
        EXPECT_EQ(line.problem, c.problem) << label;
        if (c.kind != Kind::Run) continue;
        std::vector<std::string> given;
        for (const auto& entry : line.call.given) given.push_back(entry.first);
        EXPECT_EQ(given, c.given) << label;
        EXPECT_EQ(line.call.operands, c.operands) << label;
        EXPECT_EQ(line.call.markAt.has_value() ? static_cast<int>(*line.call.markAt) : -1, c.markAt) << label;
    }
}

// -q and -v stand before the command's name or among its options (not after "--"), and
// a name the table nearly knows is named in the problem.
TEST(CliParserTest, GeneralOptionsAndNearestNames) {
    const struct {
        std::vector<std::string> args;
        Kind kind;
        Verbosity verbosity;
        std::vector<std::string> operands;
        const char* problem;
    } cases[] = {
        {{"read", "a"}, Kind::Run, Verbosity::Normal, {"a"}, ""},
        {{"-q", "read", "a"}, Kind::Run, Verbosity::Quiet, {"a"}, ""},
        {{"--verbose", "repair", "a"}, Kind::Run, Verbosity::Verbose, {"a"}, ""},
        {{"repair", "a", "-v"}, Kind::Run, Verbosity::Verbose, {"a"}, ""},
        {{"rescue", "t", "--donors", "c", "--quiet"}, Kind::Run, Verbosity::Quiet, {"t", "c"}, ""},
        {{"-v", "undo", "--", "-q"}, Kind::Run, Verbosity::Verbose, {"-q"}, ""},
        {{"-q"}, Kind::UsageError, Verbosity::Quiet, {}, "no command given"},
        {{"inpsect", "a"}, Kind::UsageError, Verbosity::Normal, {}, "unknown command inpsect; did you mean inspect?"},
        {{"-q", "resuce", "a"}, Kind::UsageError, Verbosity::Quiet, {}, "unknown command resuce; did you mean rescue?"},
        {{"find-doner", "a", "b"}, Kind::UsageError, Verbosity::Normal, {}, "unknown command find-doner; did you mean find-donor?"},
        {{"hepl"}, Kind::UsageError, Verbosity::Normal, {}, "unknown command hepl; did you mean help?"},
        {{"help", "repiar"}, Kind::UsageError, Verbosity::Normal, {}, "unknown command repiar; did you mean repair?"},
        {{"cp", "a", "b"}, Kind::UsageError, Verbosity::Normal, {}, "unknown command cp"},
        {{"inspect", "--jsno", "a"}, Kind::UsageError, Verbosity::Normal, {}, "unknown option --jsno; did you mean --json?"},
        {{"triage", "--recusrive", "a"}, Kind::UsageError, Verbosity::Normal, {}, "unknown option --recusrive; did you mean --recursive?"},
        {{"repair", "--quite", "a"}, Kind::UsageError, Verbosity::Normal, {}, "unknown option --quite; did you mean --quiet?"},
        {{"read", "--force", "a"}, Kind::UsageError, Verbosity::Normal, {}, "unknown option --force"},
        {{"--versoin"}, Kind::UsageError, Verbosity::Normal, {}, "unknown option --versoin; did you mean --version?"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const std::string& arg : c.args) label += arg + " ";
        const ParsedLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.kind, c.kind) << label;
        EXPECT_EQ(line.problem, c.problem) << label;
        EXPECT_EQ(line.call.verbosity, c.verbosity) << label;
        if (c.kind == Kind::Run) EXPECT_EQ(line.call.operands, c.operands) << label;
        // A name the table does not know says where the names are; other usage errors show the synopsis.
        EXPECT_EQ(!line.hint.empty(), std::string(c.problem).rfind("unknown ", 0) == 0) << label;
    }
}

}  // namespace
}  // namespace quellor::cli
