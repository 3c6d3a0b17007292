// The file and folder choosers on Windows: the common open dialog, the shell's folder
// browser.
#include <windows.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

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

// Starts the folder browser in the folder it was given.
int CALLBACK browseCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

OpenDialogAnswer runFolderDialog(const FolderDialogRequest& request) {
    // The browser's resizable form with an edit field needs COM on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    char display[MAX_PATH] = {};
    BROWSEINFOA browse{};
    browse.hwndOwner = static_cast<HWND>(request.owner);
    browse.pszDisplayName = display;
    browse.lpszTitle = request.title.empty() ? nullptr : request.title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    browse.lpfn = &browseCallback;
    browse.lParam = request.initialDir.empty() ? 0 : reinterpret_cast<LPARAM>(request.initialDir.c_str());
    OpenDialogAnswer answer{OpenDialogAnswer::Outcome::Cancelled, "", ""};
    if (LPITEMIDLIST chosen = SHBrowseForFolderA(&browse)) {
        std::vector<char> path(MAX_PATH * 4, '\0');
        if (SHGetPathFromIDListA(chosen, path.data())) answer = {OpenDialogAnswer::Outcome::Confirmed, path.data(), ""};
        else answer = {OpenDialogAnswer::Outcome::Failed, "", "the chosen item is not a folder on disk"};
        CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return answer;
}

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
