// Answers a Windows message box from a thread timer, which the box's own modal loop
// dispatches.
#include <windows.h>

#include "platform/vcl/win32/win32_internal.h"
#include "tests/gui/gui_test_support.h"
#include "tests/windows/window_styles.h"

namespace quellor::guitest {
namespace {

using vcl::win32::WindowText;
using wintest::classOf;

MessageBoxSeen* watched = nullptr;
int polls = 0;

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
    watched->caption = WindowText(box);
    HWND firstButton = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string kind = classOf(child);
        if (kind == "Button") {
            watched->buttons.push_back(WindowText(child));
            if (firstButton == nullptr) firstButton = child;
        } else if (kind == "Static" && !WindowText(child).empty()) {
            watched->text = WindowText(child);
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
