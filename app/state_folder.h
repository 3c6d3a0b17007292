// Where the programs keep their user's undo records and settings: per-user folders, picked by platform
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

// The same store for a command that only looks records up (copy --no-undo): nothing is
// made on the way. Where the folder does not exist yet it holds no records, and none is
// given, with `problem` left empty.
std::optional<UndoStore> existingUndoStore(std::string& problem);

// The file a window program keeps its user's settings in (it need not exist yet):
// $XDG_CONFIG_HOME/quellor/NAME.conf (~/.config by default) on POSIX,
// %APPDATA%\Quellor\NAME.ini on Windows; empty with `problem` set when there is none.
std::string settingsFile(const std::string& name, std::string& problem);

}  // namespace quellor::app

#endif
