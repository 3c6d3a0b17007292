// quellor-cli repair, and the repairs of copy --repair: the engine plans, applies and
// reports.
#ifndef QUELLOR_APP_CLI_REPAIR_H
#define QUELLOR_APP_CLI_REPAIR_H

#include <string>
#include <vector>

#include "app/cli_output.h"

namespace quellor::cli {

// Repairs each file in turn, with an undo record in the per-user state folder, or
// without one when noUndo. Where no record can be kept (and records are wanted), says
// so in the notes and changes nothing. With cutDamaged, the damaged frames are cut in
// the same change. Returns true when every file is healthy afterwards.
bool repairFiles(const std::vector<std::string>& files, bool noUndo, Output& out, bool cutDamaged = false);

}  // namespace quellor::cli

#endif
