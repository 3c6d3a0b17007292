// Where quellor-cli keeps its undo records: a per-user state folder, picked by platform
// (state_folder_posix.cpp, state_folder_windows.cpp).
#ifndef QUELLOR_APP_STATE_FOLDER_H
#define QUELLOR_APP_STATE_FOLDER_H

#include <string>

namespace quellor::app {

// The undo folder's absolute path (it need not exist yet), or empty with `problem` set
// when there is none this user alone can write.
std::string undoFolder(std::string& problem);

}  // namespace quellor::app

#endif
