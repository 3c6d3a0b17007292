// Keys through the message loop: posted to the control with the focus in the form, then
// read by the dialog manager (IsDialogMessage) as vcl's loop does with a key from the
// keyboard. The window tests run beside each other, and another test's window may be
// the active one at any moment: the focus is then none of this thread's, and the form
// keeps it for the control that gets it back. The keys go to that control, never to
// the form itself, where a letter is a button's access key (a chooser would open that
// nobody answers).
#include <windows.h>

#include "platform/vcl/win32/win32_internal.h"
#include "tests/gui/gui_test_support.h"

namespace quellor::guitest {

namespace {

HWND keyTarget(TForm& form) {
    auto* window = dynamic_cast<vcl::win32::FormWindow*>(&peerOf(form));
    const HWND target = window != nullptr ? window->focusedControl() : nullptr;
    if (target == nullptr) {
        ADD_FAILURE() << "no control of " << form.Name()
                      << " has the focus: the keys would reach the window itself, where a letter is a button's "
                         "access key; none was sent";
    }
    return target;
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
    const HWND target = keyTarget(form);
    if (target == nullptr) return;
    const LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyA(static_cast<UINT>(vk), 0)) << 16);
    PostMessageA(target, WM_KEYDOWN, vk, down);
    if (key == Key::Enter || key == Key::Escape || key == Key::Tab) {
        PostMessageA(target, WM_CHAR, key == Key::Enter ? '\r' : key == Key::Escape ? 0x1B : '\t', down);
    }
    PostMessageA(target, WM_KEYUP, vk, down | (LPARAM{3} << 30));
    Application->ProcessMessages();
}

void typeText(TForm& form, const std::string& text) {
    // One target for the whole text: were the focus taken away part way, the rest still
    // reaches the control the text was typed into.
    const HWND target = keyTarget(form);
    if (target == nullptr) return;
    for (const char c : text) PostMessageA(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
    Application->ProcessMessages();
}

void pressAltKey(TForm& form, char letter) {
    const HWND target = keyTarget(form);
    if (target == nullptr) return;
    // Bit 29: the Alt key is down.
    const LPARAM context = 1 | (LPARAM{1} << 29);
    PostMessageA(target, WM_SYSKEYDOWN, static_cast<WPARAM>(VkKeyScanA(letter) & 0xFF), context);
    PostMessageA(target, WM_SYSCHAR, static_cast<WPARAM>(letter), context);
    PostMessageA(target, WM_SYSKEYUP, static_cast<WPARAM>(VkKeyScanA(letter) & 0xFF), context | (LPARAM{3} << 30));
    Application->ProcessMessages();
}

}  // namespace quellor::guitest
