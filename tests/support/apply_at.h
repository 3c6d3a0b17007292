// A plan applied to a file by name, as a command would: held exclusively around the
// apply and closed after it. For tests of the apply itself, whose plans are written by
// hand rather than made from the held file. And where a scripted file's record is.
#ifndef QUELLOR_TESTS_SUPPORT_APPLY_AT_H
#define QUELLOR_TESTS_SUPPORT_APPLY_AT_H

#include <string>

#include "engine/files/file_probe.h"
#include "engine/undo/apply_plan.h"
#include "tests/support/scripted_file_api.h"

namespace quellor::test {

struct AppliedAt {
    ApplyResult result;
    DWORD openError = ERROR_SUCCESS;  // the open failed (result then says nothing)
};

inline AppliedAt applyAt(FileApi& files, const std::string& path, const ChangePlan& plan, const UndoStore* undo,
                         bool recordRequired = true) {
    AppliedAt out;
    HANDLE handle = openExclusive(path, out.openError, files);
    if (handle == INVALID_HANDLE_VALUE) return out;
    out.openError = ERROR_SUCCESS;
    FileHandle held(files, handle);
    ApplyOptions options;
    options.undo = undo;
    options.recordRequired = recordRequired;
    out.result = applyPlan(files, handle, plan, options);
    held.close();
    return out;
}

// Where the store keeps the record of a file of the scripted stand-in: records are named
// by the file's identity, its volume (7 there) and index.
inline std::string scriptedRecord(ScriptedFileApi& api, const UndoStore& store, const std::string& path) {
    FileIdentity identity;
    identity.volume = 7;
    identity.index = api.idOf(path);
    return store.recordPath(identity);
}

}  // namespace quellor::test

#endif
