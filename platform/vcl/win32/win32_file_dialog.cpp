// The file chooser on Windows: the common open dialog.
#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vcl/src/backend.h"

namespace vcl::backend {
namespace {

// "*.avi" or ".avi" as the dialog wants its default extension: without dot or star.
std::string bareExtension(const std::string& ext) {
    std::size_t start = 0;
    while (start < ext.size() && (ext[start] == '*' || ext[start] == '.')) ++start;
    return ext.substr(start);
}

}  // namespace

OpenDialogAnswer runOpenDialog(const OpenDialogRequest& request) {
    // "Description\0pattern\0...\0\0"
    std::string filter;
    for (const auto& [description, pattern] : request.filters) {
        filter += description;
        filter += '\0';
        filter += pattern;
        filter += '\0';
    }
    filter += '\0';
    std::vector<char> file(32768, '\0');
    std::copy_n(request.fileName.begin(), std::min(request.fileName.size(), file.size() - 1), file.begin());
    const std::string defaultExt = bareExtension(request.defaultExt);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(request.owner);
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(std::max(request.filterIndex, 1));
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = request.initialDir.empty() ? nullptr : request.initialDir.c_str();
    dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    // The chooser shows no read-only box (the request has no way to return it) and can
    // be resized; a file that must exist implies a folder that must.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (request.fileMustExist) dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameA(&dialog)) {
        // A cancel leaves no extended error; anything else is the chooser failing.
        const DWORD error = CommDlgExtendedError();
        if (error == 0) return {OpenDialogAnswer::Outcome::Cancelled, "", ""};
        return {OpenDialogAnswer::Outcome::Failed, "", "code " + std::to_string(error)};
    }
    return {OpenDialogAnswer::Outcome::Confirmed, file.data(), ""};
}

}  // namespace vcl::backend
