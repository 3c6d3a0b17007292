// The file and folder choosers on X11: FLTK's native chooser (the desktop's GTK dialog where GTK is
// installed, FLTK's own otherwise).
#include <FL/Fl_Native_File_Chooser.H>

#include <windows.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/vcl/src/backend.h"

namespace vcl::backend {
namespace {

// FLTK's patterns: several patterns joined by ";" become an alternative. Its matching
// ignores case, as Windows does.
std::string toFltkPattern(const std::string& patterns) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = patterns.find(';', start);
        std::string part = patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        for (char& c : part) {
            // Characters that would end the pattern or the alternative early.
            if (c == ',' || c == '{' || c == '}' || c == '(' || c == ')' || c == '\t' || c == '\n') c = '?';
        }
        parts.push_back(part);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (parts.size() == 1) return parts.front();
    std::string out = "{";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "," : "") + parts[i];
    return out + "}";
}

// FLTK shows a filter as its name followed by "(pattern)" and both of its choosers
// take the pattern back from the first parentheses of that label. So a description
// that already ends with "(pattern)", as "AVI files (*.avi)" does, is handed over
// without it: the chooser then reads exactly as the description.
std::string fltkFilter(const std::vector<std::pair<std::string, std::string>>& filters) {
    std::string filter;
    for (const auto& [description, pattern] : filters) {
        const std::string wildcard = toFltkPattern(pattern);
        std::string name = description;
        const std::string ownPattern = "(" + wildcard + ")";
        if (wildcard == pattern && name.size() > ownPattern.size() &&
            name.compare(name.size() - ownPattern.size(), ownPattern.size(), ownPattern) == 0) {
            name.erase(name.size() - ownPattern.size());
        }
        std::string label;
        for (char c : name) {
            if (c == '\\') label += '\\';  // FLTK reads a backslash as an escape
            label += (c == '\t' || c == '\n' || c == '(' || c == ')') ? ' ' : c;
        }
        filter += label + "\t" + wildcard + "\n";
    }
    return filter;
}

bool isExistingFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

OpenDialogAnswer runOpenDialog(const OpenDialogRequest& request) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(request.title.empty() ? "Open" : request.title.c_str());
    const std::string filter = fltkFilter(request.filters);
    if (!filter.empty()) {
        chooser.filter(filter.c_str());
        if (request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(request.filters.size())) {
            chooser.filter_value(request.filterIndex - 1);
        }
    }
    if (!request.initialDir.empty()) chooser.directory(request.initialDir.c_str());
    if (!request.fileName.empty()) chooser.preset_file(request.fileName.c_str());
    for (;;) {
        switch (chooser.show()) {
            case 0:
                break;
            case 1:
                return {OpenDialogAnswer::Outcome::Cancelled, "", ""};
            default:
                return {OpenDialogAnswer::Outcome::Failed, "",
                        chooser.errmsg() != nullptr ? chooser.errmsg() : "no reason given"};
        }
        const char* chosen = chooser.filename();
        if (chosen == nullptr || *chosen == '\0') return {OpenDialogAnswer::Outcome::Cancelled, "", ""};
        // FLTK's own chooser lets a name be typed; an open dialog takes existing files only.
        if (request.fileMustExist && !isExistingFile(chosen)) {
            const std::string message = std::string(chosen) + "\nFile not found.\nPlease verify the correct file name was given.";
            MessageBoxA(static_cast<HWND>(request.owner), message.c_str(), "Open", MB_OK);
            continue;
        }
        return {OpenDialogAnswer::Outcome::Confirmed, chosen, ""};
    }
}

OpenDialogAnswer runFolderDialog(const FolderDialogRequest& request) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(request.title.empty() ? "Choose a folder" : request.title.c_str());
    if (!request.initialDir.empty()) chooser.directory(request.initialDir.c_str());
    switch (chooser.show()) {
        case 0:
            break;
        case 1:
            return {OpenDialogAnswer::Outcome::Cancelled, "", ""};
        default:
            return {OpenDialogAnswer::Outcome::Failed, "", chooser.errmsg() != nullptr ? chooser.errmsg() : "no reason given"};
    }
    const char* chosen = chooser.filename();
    if (chosen == nullptr || *chosen == '\0') return {OpenDialogAnswer::Outcome::Cancelled, "", ""};
    return {OpenDialogAnswer::Outcome::Confirmed, chosen, ""};
}

}  // namespace vcl::backend
