// What the rescue window remembers for its user between runs: its size, the last
// folder, whether subfolders were included and the donors folder.
#ifndef QUELLOR_UI_RESCUE_SETTINGS_H
#define QUELLOR_UI_RESCUE_SETTINGS_H

#include <string>

namespace quellor::ui {

struct RescueSettings {
    int clientWidth = 0, clientHeight = 0;  // designed pixels; 0: as the form describes
    std::string folder;
    bool subfolders = false;
    std::string donors;
    friend bool operator==(const RescueSettings&, const RescueSettings&) = default;
};

// One "key=value" line each; a control byte or "%" in a value is written as "%XX", any
// other byte as it is. Lines it does not know are skipped, so an older program reads a
// newer file.
std::string formatSettings(const RescueSettings& settings);
RescueSettings parseSettings(const std::string& text);

// Reads the file at path (defaults when there is none or it cannot be read).
RescueSettings loadSettings(const std::string& path);
// Writes it whole to a temporary name beside it and renames that over it, making the
// folder first; false with `problem` set when it could not.
bool saveSettings(const std::string& path, const RescueSettings& settings, std::string& problem);

}  // namespace quellor::ui

#endif
