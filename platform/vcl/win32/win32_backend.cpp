// vcl's backend on native Windows controls: the connection (the window classes),
// the program's title, the screen's resolution and the system colours.
#include "platform/vcl/win32/win32_internal.h"

#include <commctrl.h>

#include <algorithm>

namespace vcl::win32 {

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

std::string WindowText(HWND hwnd) {
    const int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int copied = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

}  // namespace vcl::win32

namespace vcl::backend {
namespace {
bool isConnected = false;
}  // namespace

bool connect(std::string& problem) {
    if (isConnected) return true;
    if (!win32::FormWindow::RegisterWindowClass(problem)) return false;
    // The list view, the progress bar and the status bar.
    INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    if (!InitCommonControlsEx(&common)) {
        problem = "Cannot load the common controls";
        return false;
    }
    if (!win32::RegisterPaintBoxClass(problem) || !win32::CreateWakeWindow(problem)) return false;
    isConnected = true;
    return true;
}

bool connected() { return isConnected; }

std::string applicationTitle() {
    std::vector<char> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
        path.resize(path.size() * 2);
    }
    std::string name(path.data(), length);
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

int screenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 96;
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}

std::uint32_t systemColor(int index) { return static_cast<std::uint32_t>(GetSysColor(index)); }

}  // namespace vcl::backend
