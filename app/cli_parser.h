// The one command-line rule of quellor-cli: the command first, then its options and
// operands in any order until "--", after which every argument is an operand (an operand
// mark such as rescue's --donors excepted). "-h"/"--help" anywhere before "--" asks for
// the command's help; "quellor-cli help COMMAND" does the same. -q and -v (kGeneralOptions)
// stand before the command's name or among its options.
#ifndef QUELLOR_APP_CLI_PARSER_H
#define QUELLOR_APP_CLI_PARSER_H

#include <span>
#include <string>

#include "app/cli_table.h"

namespace quellor::cli {

struct ParsedLine {
    enum class Kind { Run, Help, CommandHelp, Version, UsageError };
    Kind kind = Kind::UsageError;
    Invocation call;      // the command for Run, CommandHelp and (when known) UsageError
    std::string problem;  // for UsageError: one line
    // For a name the table does not know: where to look, in place of the synopsis.
    std::string hint;
};

// args: what follows the program's name.
ParsedLine parseCommandLine(std::span<const std::string> args);

}  // namespace quellor::cli

#endif
