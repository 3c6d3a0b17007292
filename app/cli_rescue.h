// quellor-cli rescue: argument parsing, the candidates and the undo folder; the engine's
// Rescue command does the rest.
#ifndef QUELLOR_APP_CLI_RESCUE_H
#define QUELLOR_APP_CLI_RESCUE_H

#include <string>
#include <vector>

namespace quellor::cli {

// args: what follows "rescue". Returns the exit status: 0 when the target is healthy
// afterwards, 1 otherwise (no candidate fits, no undo record, a failed step), 2 for a
// usage error.
int runRescue(const std::vector<std::string>& args, const char* usage);

}  // namespace quellor::cli

#endif
