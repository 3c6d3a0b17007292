// quellor-cli's commands as data: one row per command, with its options, operands and
// run function. The parser, the help, the usage errors, the manual page's synopses and
// the bash completion all read (or are tested against) these rows.
//
// Adding a command: write its run function (app/cli_NAME.cpp, declared in
// app/cli_commands.h), add its row to app/cli_table.cpp, then let docs_tests show the
// synopsis lines and completion entry the manual page and packaging/linux want.
// Adding an option: one Option in its command's row; the run function asks
// Invocation::has() or value() for it.
// A second form of a command (rescue --all): a row of the same name whose `form` is the
// option that selects it; the line is that row's wherever the option stands before "--".
#ifndef QUELLOR_APP_CLI_TABLE_H
#define QUELLOR_APP_CLI_TABLE_H

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quellor::cli {

class Output;
struct Invocation;

struct Option {
    const char* longName;            // "--json"
    char shortName = 0;              // 'r' for "-r", or 0
    const char* argument = nullptr;  // "N" when the option takes a value, else nullptr
    const char* help = "";           // one line, for CMD --help
    // An operand mark: it splits the operands wherever it stands, even after "--" (a
    // file of that name is then written ./NAME), and the synopsis shows it among them.
    bool marksOperands = false;
};

struct Command {
    const char* name;
    const char* operands;        // as the synopsis shows them: "SOURCE TARGET..."
    std::size_t minOperands;     // fewer is a usage error ...
    const char* missing;         // ... saying this: "copy needs a SOURCE and at least one TARGET"
    const char* description;     // lines of what it does, for the help
    std::vector<Option> options;
    // Returns the exit status: 0, 1, or 2 through Invocation::usageError.
    int (*run)(const Invocation& call, Output& out);
    // For a second form of a command: the option that selects it ("--all"), shown after
    // the name in its synopsis and help.
    const char* form = nullptr;
};

// What the parser found on a command line for one command.
// How much a command prints: -q only its errors and warnings (and a document asked for,
// such as --json's), -v every step besides.
enum class Verbosity { Quiet, Normal, Verbose };

struct Invocation {
    const Command* command = nullptr;
    Verbosity verbosity = Verbosity::Normal;
    std::map<std::string, std::string> given;  // long name -> value ("" for a switch)
    std::vector<std::string> operands;
    std::optional<std::size_t> markAt;         // operands before the mark option, when given

    bool has(const char* longName) const { return given.count(longName) > 0; }
    // Prints "quellor-cli: PROBLEM" and the command's synopsis on standard error; returns 2.
    int usageError(const std::string& problem) const;
};

// Every command, in the order the help lists them.
std::span<const Command> commandTable();
// The first row of that name: the command's plain form.
const Command* findCommand(const std::string& name);
// The row of that name for these arguments (what follows the name): the form whose
// option stands among them before "--", else the plain form.
const Command* findCommand(const std::string& name, std::span<const std::string> args);
// "rescue --all": the name and the form, as the help lists and names it.
std::string commandLabel(const Command& command);

// What a line of "quellor-cli --help" shows before each command's operands, and what
// every command takes besides its own options.
inline constexpr Option kHelpOption{"--help", 'h', nullptr, "print this command's synopsis and options, and exit"};
// Options of every command, before its name or after it: how much it prints.
inline constexpr Option kQuietOption{"--quiet", 'q', nullptr, "print only errors and warnings (and a document asked for)"};
inline constexpr Option kVerboseOption{"--verbose", 'v', nullptr, "print each step on standard error as well"};
inline constexpr const Option* kGeneralOptions[] = {&kQuietOption, &kVerboseOption};

// The name among `names` nearest to `word` when one is near enough to be a slip of the
// keys (a letter missed, doubled, swapped or wrong), else empty.
std::string nearestName(const std::string& word, std::span<const std::string> names);

}  // namespace quellor::cli

#endif
