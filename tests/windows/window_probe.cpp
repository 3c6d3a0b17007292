// Reports what a running program's window holds, from the outside, as another
// process sees it through the window manager of the system (Wine here): the
// top-level window's outer and client size, then each child control in tab order with
// its class, place, styles and text. A multi-line field's text follows it, one line
// each. For the Windows window tests, which compare the report with what the form
// description gives.
//
// usage: window_probe TITLE [CLASS]
// Exit status: 0 with the report, 1 when no top-level window has that title (and
// window class, when one is given: "#32770" for a message box).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/window_styles.h"

namespace {

std::string textOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "<no answer>";
    std::string text(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             5000, &copied)) {
        return "<no answer>";
    }
    text.resize(copied);
    return text;
}

BOOL CALLBACK collect(HWND hwnd, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: window_probe TITLE [CLASS]\n");
        return 2;
    }
    HWND window = FindWindowA(argc == 3 ? argv[2] : nullptr, argv[1]);
    if (window == nullptr) {
        std::printf("no window titled \"%s\"\n", argv[1]);
        return 1;
    }
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    std::printf("window \"%s\" outer %ldx%ld client %ldx%ld style %s\n", textOf(window).c_str(),
                outer.right - outer.left, outer.bottom - outer.top, client.right, client.bottom,
                (GetWindowLongPtrA(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW ? "overlapped"
                                                                                                    : "other");

    // The children in z-order, which is the order the dialog keys walk them in.
    std::vector<HWND> children;
    EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
        char className[64] = {};
        GetClassNameA(child, className, sizeof className);
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
        const std::string text = textOf(child);
        const bool multiLine = (GetWindowLongPtrA(child, GWL_STYLE) & ES_MULTILINE) != 0 &&
                               std::string(className) == "Edit";
        std::printf("control %s at %ld,%ld %ldx%ld [%s]%s\n", className, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, quellor::wintest::styleWords(child).c_str(),
                    multiLine || text.find('\n') != std::string::npos ? "" : (" \"" + text + "\"").c_str());
        if (multiLine || text.find('\n') != std::string::npos) {
            std::size_t start = 0;
            while (start < text.size()) {
                // A multi-line field breaks lines with "\r\n", a message box's text with "\n".
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                const std::size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
                std::printf("| %s\n", text.substr(start, cut - start).c_str());
                start = end + 1;
            }
        }
    }
    return 0;
}
