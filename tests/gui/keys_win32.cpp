// Keys through the message loop: posted to the control with the focus, then read by
// the dialog manager (IsDialogMessage) as vcl's loop does with a key from the keyboard.
#include <windows.h>

#include "tests/gui/gui_test_support.h"

namespace quellor::guitest {

namespace {

HWND focusIn(TForm& form) {
    HWND focus = GetFocus();
    return focus != nullptr ? focus : static_cast<HWND>(form.Handle());
}

}  // namespace

void pressKey(TForm& form, Key key) {
    WPARAM vk = 0;
    switch (key) {
        case Key::Enter: vk = VK_RETURN; break;
        case Key::Escape: vk = VK_ESCAPE; break;
        case Key::Delete: vk = VK_DELETE; break;
        case Key::Tab: vk = VK_TAB; break;
        case Key::Down: vk = VK_DOWN; break;
    }
    HWND target = focusIn(form);
    const LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(vk), 0)) << 16);
    PostMessageA(target, WM_KEYDOWN, vk, down);
    if (key == Key::Enter || key == Key::Escape || key == Key::Tab) {
        PostMessageA(target, WM_CHAR, key == Key::Enter ? '\r' : key == Key::Escape ? 0x1B : '\t', down);
    }
    PostMessageA(target, WM_KEYUP, vk, down | (LPARAM{3} << 30));
    Application->ProcessMessages();
}

void typeText(TForm& form, const std::string& text) {
    for (const char c : text) PostMessageA(focusIn(form), WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    Application->ProcessMessages();
}

void pressAltKey(TForm& form, char letter) {
    HWND target = focusIn(form);
    // Bit 29: the Alt key is down.
    const LPARAM context = 1 | (LPARAM{1} << 29);
    PostMessageA(target, WM_SYSKEYDOWN, static_cast<WPARAM>(VkKeyScanA(letter) & 0xFF), context);
    PostMessageA(target, WM_SYSCHAR, static_cast<WPARAM>(letter), context);
    PostMessageA(target, WM_SYSKEYUP, static_cast<WPARAM>(VkKeyScanA(letter) & 0xFF), context | (LPARAM{3} << 30));
    Application->ProcessMessages();
}

}  // namespace quellor::guitest
