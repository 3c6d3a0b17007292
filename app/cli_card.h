// quellor-cli triage, rescue --all and undo --all: a card of clips at once.
#ifndef QUELLOR_APP_CLI_CARD_H
#define QUELLOR_APP_CLI_CARD_H

#include <string>
#include <vector>

namespace quellor::cli {

// args: what follows "triage". Exit status: 0 when every clip is healthy, 1 otherwise,
// 2 for a usage error.
int runTriage(const std::vector<std::string>& args, const char* usage);

// args: what follows "rescue", "--all" among them. Exit status: 0 when every clip is
// healthy at the end, 1 otherwise (or when stopped), 2 for a usage error.
int runRescueAll(const std::vector<std::string>& args, const char* usage);

// args: what follows "undo", "--all" among them. Exit status: 0 when every clip with a
// record is as before, 1 otherwise, 2 for a usage error.
int runUndoAll(const std::vector<std::string>& args, const char* usage);

// Whether the arguments ask for the card form of a command ("--all" before any "--").
bool asksForAll(const std::vector<std::string>& args);

}  // namespace quellor::cli

#endif
