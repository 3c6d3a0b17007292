// quellor-cli copy's fit check: the source's header against each target's data, before
// the Copy command runs.
#ifndef QUELLOR_APP_CLI_COPY_CHECK_H
#define QUELLOR_APP_CLI_COPY_CHECK_H

#include <string>
#include <vector>

#include "engine/activity_log.h"

namespace quellor::cli {

// Says each target's warnings and misfit reasons on `notes` (standard error); standard output
// stays the Copy command's. Returns false when refuseMisfits is set and the source
// does not fit a target, or a target's data cannot be judged: then nothing is to be
// copied at all. Unless the copy repairs too (repairAfter), a target whose lengths the
// copied header will not claim gets one more line: what then makes them agree, naming it.
bool checkBeforeCopy(const std::string& source, const std::vector<std::string>& targets, bool refuseMisfits,
                     bool repairAfter, ActivityLog& notes);

}  // namespace quellor::cli

#endif
