// quellor-cli repair, and copy --repair: argument parsing and printing; the engine
// plans, applies and reports.
#ifndef QUELLOR_APP_CLI_REPAIR_H
#define QUELLOR_APP_CLI_REPAIR_H

#include <string>
#include <vector>

namespace quellor::cli {

// Whether a copy's arguments (what follows "copy") ask for the repair after it.
bool asksRepair(const std::vector<std::string>& args);

// command: "repair" or "copy"; args: what follows it. Returns the exit status: 0 when
// every command succeeded and every repaired file is healthy, 1 otherwise, 2 for a
// usage error.
int runRepair(const std::string& command, const std::vector<std::string>& args, const char* usage);

}  // namespace quellor::cli

#endif
