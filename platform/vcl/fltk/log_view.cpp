#include "platform/vcl/fltk/log_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>

#include <algorithm>
#include <cstdlib>

namespace vcl::fltk {
namespace {

const char kCutMark[] = "\xE2\x80\xA6";  // "…"
constexpr std::size_t kCutMarkBytes = sizeof kCutMark - 1;

bool isCopyKey() {
    const int key = Fl::event_key();
    const bool command = (Fl::event_state() & (FL_CTRL | FL_COMMAND)) != 0;
    return command && (key == 'c' || key == FL_Insert);
}

bool isSelectAllKey() {
    return Fl::event_key() == 'a' && (Fl::event_state() & (FL_CTRL | FL_COMMAND)) != 0;
}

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

// The longest start of `text` no longer than `limit` bytes that ends on a UTF-8
// character boundary.
std::size_t utf8Prefix(const std::string& text, std::size_t limit) {
    std::size_t end = std::min(limit, text.size());
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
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
    if (event == FL_KEYBOARD && isCopyKey() && !cutLines_.empty()) {
        copySelection(1);
        return 1;
    }
    const int handled = Fl_Text_Editor::handle(event);
    // The editor has put the selection, as shown, on the primary selection (on a mouse
    // release or Ctrl+A): put it there whole.
    if (!cutLines_.empty() && (event == FL_RELEASE || (event == FL_KEYBOARD && isSelectAllKey())) &&
        buffer_.selected()) {
        copySelection(0);
    }
    return handled;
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
    std::string shown;
    if (utf8.size() > kDrawnLineBytes) {
        const std::size_t kept = utf8Prefix(utf8, kDrawnLineBytes);
        cutLines_.emplace(lines_, CutLine{utf8, kept});
        shown.assign(utf8, 0, kept);
        shown += kCutMark;
    } else {
        shown = utf8;
    }
    if (lines_ > 0) shown.insert(shown.begin(), '\n');
    buffer_.append(shown.c_str());
    ++lines_;
    // The view scrolls to each line added (FltkWindowTest.FollowsTheLastLineAsLinesAreAdded).
    insert_position(buffer_.line_start(buffer_.length()));
    show_insert_position();
    redraw();
}

void LogView::clear() {
    buffer_.text("");
    lines_ = 0;
    cutLines_.clear();
    redraw();
}

std::string LogView::shownText() const {
    return takeText(const_cast<Fl_Text_Buffer&>(buffer_).text());
}

std::string LogView::selectedText() const {
    auto& buffer = const_cast<Fl_Text_Buffer&>(buffer_);
    int start = 0, end = 0;
    if (buffer.selection_position(&start, &end) == 0) return "";
    std::string out;
    int line = buffer.count_lines(0, start);
    int lineStart = buffer.line_start(start);
    for (int pos = start;;) {
        const int lineEnd = buffer.line_end(pos);
        const int to = std::min(end, lineEnd);
        const auto cut = cutLines_.find(line);
        if (cut == cutLines_.end()) {
            out += takeText(buffer.text_range(pos, to));
        } else {
            // Before the mark the buffer holds the line's own bytes; the mark stands
            // for the rest of it.
            const CutLine& c = cut->second;
            const auto column = [&](int at) { return static_cast<std::size_t>(at - lineStart); };
            const std::size_t from = std::min(column(pos), c.shownBytes);
            const std::size_t until = column(to) <= c.shownBytes ? column(to) : c.whole.size();
            if (until > from) out.append(c.whole, from, until - from);
        }
        if (lineEnd >= end) break;
        out += '\n';
        pos = lineStart = lineEnd + 1;
        ++line;
    }
    return out;
}

void LogView::copySelection(int clipboard) {
    const std::string text = selectedText();
    if (!text.empty()) Fl::copy(text.data(), static_cast<int>(text.size()), clipboard);
}

}  // namespace vcl::fltk
