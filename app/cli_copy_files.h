// quellor-cli copy's run through its files: the record of each target looked at, the
// fit check, then the Copy command (or copy --repair) into each target. Each file is
// opened once for the whole run where it can be: see copyHeaders.
#ifndef QUELLOR_APP_CLI_COPY_FILES_H
#define QUELLOR_APP_CLI_COPY_FILES_H

#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/files/file_api.h"
#include "engine/undo/undo_store.h"

namespace quellor::cli {

struct CopyRun {
    std::string source;
    std::vector<std::string> targets;
    const UndoStore* lookups = nullptr;  // where each target's record is looked at (--no-undo too)
    const UndoStore* records = nullptr;  // where this copy's records go; none with --no-undo
    bool noUndo = false;
    bool refuseMisfits = false;  // --check
    bool repairAfter = false;    // --repair
    // Said once the check has passed, when records were asked for and cannot be kept.
    std::string withoutRecords;
};

// A target whose last change never finished is told of and left alone; the others are
// checked, and copied into unless --check refuses. The files are opened once each, as
// the Copy command opens them (full access, no sharing), and held from the first look
// at the target's record to the last flush of its copy: the lookup, the check and the
// copy read through the one handle, the source's kept from one target to the next.
// Where one cannot be opened so (a name given twice, the source among the targets, a
// file another program holds or this user may not write) none is held, and each step
// opens the files as it would alone, so that every line stays what it would be. copy
// --repair runs through the same handles. Returns whether every copy was made.
bool copyHeaders(const CopyRun& run, ActivityLog& log, ActivityLog& notes, FileApi& files = systemFileApi());

}  // namespace quellor::cli

#endif
