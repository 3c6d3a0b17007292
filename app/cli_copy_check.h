// quellor-cli copy's fit check: the source's header against each target's data, before
// the Copy command runs.
#ifndef QUELLOR_APP_CLI_COPY_CHECK_H
#define QUELLOR_APP_CLI_COPY_CHECK_H

#include <windows.h>

#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/files/file_api.h"

namespace quellor::cli {

// Handles the command holds the files by already (null: none, the check opens the file
// to read it and closes it): the source's, and one for each target, in their order.
struct CheckedFiles {
    HANDLE source = nullptr;
    std::vector<HANDLE> targets;
};

// Says each target's warnings and misfit reasons on `notes` (standard error); standard output
// stays the Copy command's. Returns false when refuseMisfits is set and the source
// does not fit a target, or a target's data cannot be judged: then nothing is to be
// copied at all. Unless the copy repairs too (repairAfter), a target whose lengths the
// copied header will not claim gets one more line: what then makes them agree, naming it.
// Each target's data is taken from its indexes where they hold (never a walk of every
// chunk of a long recording to write one header), walked where they do not.
bool checkBeforeCopy(const std::string& source, const std::vector<std::string>& targets, const CheckedFiles& held,
                     bool refuseMisfits, bool repairAfter, ActivityLog& notes, FileApi& files = systemFileApi());

}  // namespace quellor::cli

#endif
