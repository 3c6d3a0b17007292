// What quellor-cli says about its commands, all from the command table: the synopsis of
// each, the general help, a command's help, and a usage error.
#ifndef QUELLOR_APP_CLI_HELP_H
#define QUELLOR_APP_CLI_HELP_H

#include <string>

#include "app/cli_table.h"

namespace quellor::cli {

// "find-donor [-r] [--json] TARGET CANDIDATE...": the options in brackets (the short
// name where there is one), then the operands.
std::string synopsis(const Command& command);

// "quellor-cli --help": every command's synopsis, what each does, and the rules all share.
std::string generalHelp();

// "quellor-cli CMD --help": its synopsis, what it does, and its options.
std::string commandHelp(const Command& command);

// A usage error on standard error: "quellor-cli: PROBLEM", then the command's synopsis
// (every command's when there is none), or in its place the hint when there is one (for
// a name the table does not know: where the names are listed). Returns 2.
int printUsageError(const Command* command, const std::string& problem, const std::string& hint = "");

}  // namespace quellor::cli

#endif
