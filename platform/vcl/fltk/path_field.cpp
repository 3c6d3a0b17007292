#include "platform/vcl/fltk/path_field.h"

// For fl_message_window, the window FLTK 1.3 holds its selections with.
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <string>

namespace vcl::fltk {
namespace {

// How long the selection's owner has to answer before the paste is given up.
constexpr std::chrono::milliseconds kOwnerAnswers{2000};

struct Awaited {
    Window requestor;
    Atom selection;
};

Bool isAnswer(Display*, XEvent* event, XPointer arg) {
    const auto* awaited = reinterpret_cast<const Awaited*>(arg);
    return event->type == SelectionNotify && event->xselection.requestor == awaited->requestor &&
           event->xselection.selection == awaited->selection;
}

// Asks the owner of `selection` for it as `target` into `property` of `requestor`, and
// takes the answer out of the event queue before FLTK's own receive could see it.
// True when the owner put the text there.
bool convert(Display* display, Window requestor, Atom selection, Atom target, Atom property) {
    XConvertSelection(display, selection, target, property, requestor, fl_event_time);
    XFlush(display);
    Awaited awaited{requestor, selection};
    XEvent answer;
    const auto deadline = std::chrono::steady_clock::now() + kOwnerAnswers;
    while (!XCheckIfEvent(display, &answer, isAnswer, reinterpret_cast<XPointer>(&awaited))) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, 20);
    }
    return answer.xselection.property != None;
}

enum class Read { Text, TooLong, Nothing };

// The selection's text, read in one piece of at most `limit` bytes. An owner that
// sends it in increments (INCR) has more than fits in one X request, far more.
Read readSelection(Display* display, Window requestor, Atom selection, std::size_t limit, std::string& text) {
    static int incrementalTransfersLeft = 0;
    // A property an incremental owner may still write to is not reused.
    const std::string propertyName = "QUELLOR_PASTE_" + std::to_string(incrementalTransfersLeft);
    const Atom property = XInternAtom(display, propertyName.c_str(), False);
    const Atom incremental = XInternAtom(display, "INCR", False);
    for (const Atom target : {XInternAtom(display, "UTF8_STRING", False), Atom{XA_STRING}}) {
        if (!convert(display, requestor, selection, target, property)) continue;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // Lengths are in 32-bit units: one more than the limit tells "too long" apart.
        const long units = static_cast<long>(limit / 4 + 1);
        if (XGetWindowProperty(display, requestor, property, 0, units, False, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) != Success) {
            return Read::Nothing;
        }
        Read result = Read::Nothing;
        if (type == incremental) {
            ++incrementalTransfersLeft;
            result = Read::TooLong;
        } else if (format == 8 && data != nullptr) {
            if (remaining > 0 || count > limit) {
                result = Read::TooLong;
            } else {
                text.assign(reinterpret_cast<const char*>(data), count);
                result = Read::Text;
            }
        }
        if (data != nullptr) XFree(data);
        if (type != incremental) XDeleteProperty(display, requestor, property);
        return result;
    }
    return Read::Nothing;
}

bool isPasteKey() {
    const int mods = Fl::event_state() & (FL_META | FL_CTRL | FL_ALT);
    const bool shift = Fl::event_state(FL_SHIFT) != 0;
    const int key = Fl::event_key();
    return (key == 'v' && mods == FL_COMMAND) || (key == FL_Insert && mods == 0 && shift);
}

}  // namespace

PathField::PathField() : Fl_Input(0, 0, 10, 10) {}

int PathField::handle(int event) {
    switch (event) {
        case FL_KEYBOARD:
            if (isPasteKey()) {
                if (readonly()) fl_beep();
                else pasteFrom(1);
                return 1;
            }
            break;
        case FL_RELEASE:
            if (Fl::event_button() == FL_MIDDLE_MOUSE) {
                Fl::event_is_click(0);  // a double click must not pick a word
                pasteFrom(0);
                return 1;
            }
            break;
        case FL_PASTE:
            // Every paste ends here, ours and FLTK's own for a selection this program holds.
            if (static_cast<std::size_t>(Fl::event_length()) > kMaxPasteBytes) {
                fl_beep();
                return 1;
            }
            break;
        default:
            break;
    }
    return Fl_Input::handle(event);
}

void PathField::pasteFrom(int clipboard) {
    Display* display = fl_display;
    const Atom selection = clipboard != 0 ? XInternAtom(display, "CLIPBOARD", False) : XA_PRIMARY;
    // A selection this program holds FLTK hands over from memory, without X.
    if (XGetSelectionOwner(display, selection) == fl_message_window) {
        Fl::paste(*this, clipboard);
        return;
    }
    Fl_Window* top = window();
    const Window requestor = top != nullptr ? fl_xid(top) : 0;
    if (requestor == 0) return;
    std::string text;
    switch (readSelection(display, requestor, selection, kMaxPasteBytes, text)) {
        case Read::Nothing:
            return;
        case Read::TooLong:
            fl_beep();
            return;
        case Read::Text:
            break;
    }
    // As FLTK does for pasted text: line ends as "\n".
    std::string pasted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        pasted += text[i];
    }
    Fl::e_text = pasted.data();
    Fl::e_length = static_cast<int>(pasted.size());
    Fl::e_clipboard_type = Fl::clipboard_plain_text;
    handle(FL_PASTE);
    static char nothing[] = "";
    Fl::e_text = nothing;
    Fl::e_length = 0;
}

}  // namespace vcl::fltk
