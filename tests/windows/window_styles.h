// A native control's styles as words ("tabstop,ownerdraw"), as the Windows window tests
// compare them: in-process (win32_window_test.cpp) and from outside (window_probe.cpp).
#ifndef QUELLOR_TESTS_WINDOWS_WINDOW_STYLES_H
#define QUELLOR_TESTS_WINDOWS_WINDOW_STYLES_H

#include <windows.h>

#include <string>

namespace quellor::wintest {

inline std::string classOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// The styles that make a control what it is.
inline std::string styleWords(HWND hwnd) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_EXSTYLE));
    std::string words;
    const auto add = [&](bool on, const char* word) {
        if (!on) return;
        if (!words.empty()) words += ',';
        words += word;
    };
    add((style & WS_VISIBLE) == 0, "hidden");
    add((style & WS_BORDER) != 0, "border");
    add((exStyle & WS_EX_CLIENTEDGE) != 0, "clientedge");
    add((style & WS_TABSTOP) != 0, "tabstop");
    add((style & WS_HSCROLL) != 0, "hscroll");
    add((style & WS_VSCROLL) != 0, "vscroll");
    const std::string kind = classOf(hwnd);
    if (kind == "Edit") {
        add((style & ES_MULTILINE) != 0, "multiline");
        add((style & ES_READONLY) != 0, "readonly");
        add((style & ES_AUTOHSCROLL) != 0, "autohscroll");
    } else if (kind == "Button") {
        const DWORD type = style & BS_TYPEMASK;
        add(type == BS_OWNERDRAW, "ownerdraw");
        add(type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON, "pushbutton");
    }
    return words;
}

}  // namespace quellor::wintest

#endif
