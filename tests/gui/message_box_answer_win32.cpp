// Answers a Windows message box from a thread timer, which the box's own modal loop
// dispatches.
#include <windows.h>

#include "tests/gui/gui_test_support.h"

namespace quellor::guitest {
namespace {

MessageBoxSeen* watched = nullptr;
int polls = 0;

std::string textOf(HWND hwnd) {
    char text[1024] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

std::string classOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

BOOL CALLBACK findBox(HWND hwnd, LPARAM found) {
    if (classOf(hwnd) == "#32770" && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK pollForBox(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) {
        // Give up after about five seconds: the action showed no box.
        if (++polls >= 500) KillTimer(nullptr, timer);
        return;
    }
    KillTimer(nullptr, timer);
    watched->shown = true;
    watched->caption = textOf(box);
    HWND firstButton = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string kind = classOf(child);
        if (kind == "Button") {
            watched->buttons.push_back(textOf(child));
            if (firstButton == nullptr) firstButton = child;
        } else if (kind == "Static" && !textOf(child).empty()) {
            watched->text = textOf(child);
        }
    }
    if (firstButton != nullptr) SendMessageA(firstButton, BM_CLICK, 0, 0);
}

}  // namespace

MessageBoxSeen answerMessageBoxDuring(const std::function<void()>& action) {
    MessageBoxSeen seen;
    watched = &seen;
    polls = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, pollForBox);
    action();
    KillTimer(nullptr, timer);
    watched = nullptr;
    return seen;
}

}  // namespace quellor::guitest
