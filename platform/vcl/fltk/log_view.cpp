#include "platform/vcl/fltk/log_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>

#include <cstdlib>

namespace vcl::fltk {
namespace {

bool allowedWhileReadOnly() {
    const int key = Fl::event_key();
    const bool command = (Fl::event_state() & (FL_CTRL | FL_COMMAND)) != 0;
    if (command && (key == 'c' || key == 'a' || key == FL_Insert)) return true;
    switch (key) {
        case FL_Left: case FL_Right: case FL_Up: case FL_Down:
        case FL_Home: case FL_End: case FL_Page_Up: case FL_Page_Down:
        case FL_Tab:
            return true;
        default:
            return false;
    }
}

std::string takeText(char* text) {
    std::string out(text != nullptr ? text : "");
    std::free(text);
    return out;
}

}  // namespace

LogView::LogView() : Fl_Text_Editor(0, 0, 10, 10) {
    buffer(&buffer_);
    // Scroll bars at the right and bottom edges; see resize().
    scrollbar_align(FL_ALIGN_BOTTOM | FL_ALIGN_RIGHT);
}

LogView::~LogView() {
    buffer(nullptr);
}

int LogView::handle(int event) {
    if (readOnly) {
        switch (event) {
            case FL_PASTE:
            case FL_DND_ENTER:
            case FL_DND_DRAG:
            case FL_DND_LEAVE:
            case FL_DND_RELEASE:
                return 0;
            case FL_PUSH:
                // The middle button pastes in an editor.
                if (Fl::event_button() == FL_MIDDLE_MOUSE) return 1;
                break;
            case FL_KEYBOARD:
            case FL_SHORTCUT:
                if (!allowedWhileReadOnly()) return event == FL_KEYBOARD ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return Fl_Text_Editor::handle(event);
}

void LogView::resize(int X, int Y, int W, int H) {
    Fl_Text_Editor::resize(X, Y, W, H);
    const int sw = scrollbar_width();
    bool changed = false;
    if (alwaysVertical && !mVScrollBar->visible()) {
        mVScrollBar->set_visible();
        text_area.w -= sw;
        changed = true;
    }
    if (alwaysHorizontal && !mHScrollBar->visible()) {
        mHScrollBar->set_visible();
        text_area.h -= sw;
        changed = true;
    }
    if (changed) {
        const int bx = Fl::box_dx(box()), by = Fl::box_dy(box());
        const int bw = Fl::box_dw(box()), bh = Fl::box_dh(box());
        mVScrollBar->resize(X + W - bw + bx - sw, Y + by, sw, H - bh - sw);
        mHScrollBar->resize(X + bx, Y + H - bh + by - sw, W - bw - sw, sw);
        mVScrollBar->value(0, 1, 0, 1);
        mHScrollBar->value(0, 1, 0, 1);
    }
}

void LogView::appendLine(const std::string& utf8) {
    std::string shown = utf8;
    if (lines_ > 0) shown.insert(shown.begin(), '\n');
    buffer_.append(shown.c_str());
    ++lines_;
    // Follows the last line, as a memo does on Add.
    insert_position(buffer_.line_start(buffer_.length()));
    show_insert_position();
    redraw();
}

std::string LogView::shownText() const {
    return takeText(const_cast<Fl_Text_Buffer&>(buffer_).text());
}

}  // namespace vcl::fltk
