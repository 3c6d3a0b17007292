// Where quellor-cli keeps its undo records: a per-user state folder, picked by platform
// (state_folder_posix.cpp, state_folder_windows.cpp).
#ifndef QUELLOR_APP_STATE_FOLDER_H
#define QUELLOR_APP_STATE_FOLDER_H

#include <optional>
#include <string>

#include "engine/undo/undo_store.h"

namespace quellor::app {

// The store of undo records in the user's state folder (made where it is missing), or
// none with `problem` set when there is none this user alone can write. On POSIX every
// folder on its way is checked and the undo folder is held open for the life of the
// process: the records are reached through it, never through the names again.
std::optional<UndoStore> undoStore(std::string& problem);

}  // namespace quellor::app

#endif
