#include "app/state_folder.h"

#include <windows.h>

namespace quellor::app {

std::optional<UndoStore> undoStore(std::string& problem) {
    // %LOCALAPPDATA% is the user's own (its folders inherit an ACL of the user, SYSTEM
    // and Administrators) and is not carried to other machines with a roaming profile.
    char buffer[MAX_PATH * 4];
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) {
        problem = "no LOCALAPPDATA folder to keep undo records in";
        return std::nullopt;
    }
    std::string folder(buffer, length);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return UndoStore(folder + "\\Quellor\\undo");
}

// Nothing is made before the first record is saved: looking one up is the same.
std::optional<UndoStore> existingUndoStore(std::string& problem) { return undoStore(problem); }

std::string settingsFile(const std::string& name, std::string& problem) {
    // %APPDATA%: the user's settings, which a roaming profile carries along.
    char buffer[MAX_PATH * 4];
    const DWORD length = GetEnvironmentVariableA("APPDATA", buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) {
        problem = "no APPDATA folder to keep settings in";
        return {};
    }
    std::string folder(buffer, length);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder + "\\Quellor\\" + name + ".ini";
}

}  // namespace quellor::app
