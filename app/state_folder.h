// Where the programs keep their user's undo records and settings: per-user folders, picked by platform
// (state_folder_posix.cpp, state_folder_windows.cpp).
#ifndef QUELLOR_APP_STATE_FOLDER_H
#define QUELLOR_APP_STATE_FOLDER_H

#include <string>

namespace quellor::app {

// The undo folder's absolute path (it need not exist yet), or empty with `problem` set
// when there is none this user alone can write.
std::string undoFolder(std::string& problem);

// The file a window program keeps its user's settings in (it need not exist yet):
// $XDG_CONFIG_HOME/quellor/NAME.conf (~/.config by default) on POSIX,
// %APPDATA%\Quellor\NAME.ini on Windows; empty with `problem` set when there is none.
std::string settingsFile(const std::string& name, std::string& problem);

}  // namespace quellor::app

#endif
