// Keys through FLTK: to the widget with the focus first, then as a shortcut to the
// window, as Fl::handle does with a key from the display.
#include "tests/gui/fltk_test_support.h"  // first: see there

#include <FL/Enumerations.H>

#include <cstring>

namespace quellor::guitest {

namespace {

void send(TForm& form, int key, const char* text, int state) {
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, &liveWindow(form));
    Fl::e_state = 0;
    Application->ProcessMessages();
}

}  // namespace

void pressKey(TForm& form, Key key) {
    switch (key) {
        case Key::Enter: send(form, FL_Enter, "\r", 0); break;
        case Key::Escape: send(form, FL_Escape, "\x1b", 0); break;
        case Key::Delete: send(form, FL_Delete, "", 0); break;
        case Key::Tab: send(form, FL_Tab, "\t", 0); break;
        case Key::Down: send(form, FL_Down, "", 0); break;
    }
}

void typeText(TForm& form, const std::string& text) {
    for (const char c : text) {
        const char one[2] = {c, '\0'};
        send(form, static_cast<unsigned char>(c), one, 0);
    }
}

void pressAltKey(TForm& form, char letter) {
    const char text[2] = {letter, '\0'};
    send(form, letter, text, FL_ALT);
}

}  // namespace quellor::guitest
