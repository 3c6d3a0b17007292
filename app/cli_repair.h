// quellor-cli repair: argument parsing and printing; the engine plans, applies and
// reports.
#ifndef QUELLOR_APP_CLI_REPAIR_H
#define QUELLOR_APP_CLI_REPAIR_H

#include <string>
#include <vector>

#include "engine/activity_log.h"

namespace quellor::cli {

// Repairs each file in turn, with an undo record in the per-user state folder, or
// without one when noUndo. Where no record can be kept (and records are wanted), says
// so on `notes` and changes nothing. Returns true when every file is healthy afterwards.
bool repairFiles(const std::vector<std::string>& files, bool noUndo, ActivityLog& log, ActivityLog& notes);

// args: what follows "repair". Returns the exit status: 0 when every file is healthy
// afterwards, 1 otherwise, 2 for a usage error.
int runRepair(const std::vector<std::string>& args, const char* usage);

}  // namespace quellor::cli

#endif
