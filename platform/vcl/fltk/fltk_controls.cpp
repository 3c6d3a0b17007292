// The peers on FLTK 1.3 widgets: the form's window, its buttons, path fields and log
// view, check boxes, labels, the list, the progress bar, the status line and the
// painted box.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Table_Row.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/vcl/fltk/display_text.h"
#include "platform/vcl/fltk/fltk_widgets.h"
#include "platform/vcl/fltk/ico_decoder.h"
#include "platform/vcl/fltk/log_view.h"
#include "platform/vcl/fltk/path_field.h"
#include "platform/vcl/src/backend.h"

namespace vcl::fltk {
namespace {

using backend::Bounds;
using backend::ControlPeer;
using backend::FontSpec;

Fl_Color toFl(std::uint32_t rgb) {
    return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                        static_cast<uchar>((rgb >> 16) & 0xFF));
}

// FLTK draws "@" as the start of a symbol and, on buttons, "&" as a shortcut mark;
// captions keep "&" (an accelerator) but a literal "@" is doubled.
std::string escapeLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += '@';
        out += c;
    }
    return out;
}

// FLTK fonts are slots; one per family and style, taken from the free slots on demand.
// Xft resolves the family through fontconfig ("Arial" -> Liberation Sans).
Fl_Font fontFor(const FontSpec& font) {
    static std::map<std::string, Fl_Font> slots;
    static Fl_Font next = FL_FREE_FONT;
    const char style = font.bold && font.italic ? 'P' : font.bold ? 'B' : font.italic ? 'I' : ' ';
    const std::string key = style + font.name;
    const auto found = slots.find(key);
    if (found != slots.end()) return found->second;
    const Fl_Font slot = next++;
    Fl::set_font(slot, strdup(key.c_str()));  // FLTK keeps the pointer for the process
    slots.emplace(key, slot);
    return slot;
}

// Captions are labels; the fields' and the view's text is their text.
void applyFont(Fl_Button& w, const FontSpec& f) {
    w.labelfont(fontFor(f));
    w.labelsize(f.pixelHeight);
    w.labelcolor(toFl(f.rgb));
}
void applyFont(Fl_Input& w, const FontSpec& f) {
    w.textfont(fontFor(f));
    w.textsize(f.pixelHeight);
    w.textcolor(toFl(f.rgb));
}
void applyFont(Fl_Text_Display& w, const FontSpec& f) {
    w.textfont(fontFor(f));
    w.textsize(f.pixelHeight);
    w.textcolor(toFl(f.rgb));
    w.redraw();
}
// Labels, the status line, the progress bar's text and the painted box draw in the
// label font.
void applyFont(Fl_Widget& w, const FontSpec& f) {
    w.labelfont(fontFor(f));
    w.labelsize(f.pixelHeight);
    w.labelcolor(toFl(f.rgb));
    w.redraw();
}

// The access key of a caption: the letter after a single "&", as Alt and that letter,
// or 0. FLTK would otherwise take the bare letter whenever no widget uses the key.
int accessKey(const std::string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return FL_ALT | std::tolower(static_cast<unsigned char>(caption[i + 1]));
    }
    return 0;
}

// Bytes shown as one line of UTF-8 in a label, where FLTK would read "@" as the start of
// a symbol.
std::string labelText(const std::string& bytes) {
    return escapeLabel(DisplayUtf8(bytes));
}

// What every control peer of this backend shares: its widget, owned here and added to
// the form's window, and the overrides that only move, measure and colour it. The
// widget's user data is the peer, so that the window can name its peers in focus order.
class WidgetPeer {
public:
    virtual ~WidgetPeer() = default;
    virtual Fl_Widget& widget() const = 0;
};

template <class Interface, class Widget>
class FltkPeer : public Interface, public WidgetPeer {
public:
    explicit FltkPeer(Fl_Group& parent) : widget_(std::make_unique<Widget>()) {
        parent.add(widget_.get());
        widget_->user_data(static_cast<ControlPeer*>(this));
    }
    // Fl_Widget's destructor takes it off the window.
    ~FltkPeer() override = default;

    void setBounds(const Bounds& b) override {
        widget_->resize(b.left, b.top, b.width, b.height);
        widget_->redraw();
    }
    // Widgets report their position within the window they are on.
    Bounds actualBounds() const override { return {widget_->x(), widget_->y(), widget_->w(), widget_->h()}; }
    void setFont(const FontSpec& f) override { applyFont(*widget_, f); }
    void setColor(std::uint32_t rgb) override { widget_->color(toFl(rgb)); }
    void setEnabled(bool enabled) override {
        if (enabled) widget_->activate();
        else widget_->deactivate();
    }
    bool enabled() const override { return widget_->active() != 0; }
    void setFocus() override { widget_->take_focus(); }
    bool focused() const override { return Fl::focus() == widget_.get(); }
    Fl_Widget& widget() const override { return *widget_; }

protected:
    const std::unique_ptr<Widget> widget_;
};

class Button final : public Fl_Button {
public:
    Button() : Fl_Button(0, 0, 10, 10) {}
};

class ButtonPeerImpl final : public FltkPeer<backend::ButtonPeer, Button> {
public:
    explicit ButtonPeerImpl(Fl_Group& parent) : FltkPeer(parent) {
        widget_->callback(&ButtonPeerImpl::trampoline);
        widget_->when(FL_WHEN_RELEASE);
        widget_->clear_visible_focus();
        widget_->set_visible_focus();
    }
    void setCaption(const std::string& caption) override {
        caption_ = caption;
        widget_->copy_label(escapeLabel(caption).c_str());
        widget_->shortcut(accessKey(caption));
    }
    std::string caption() const override { return caption_; }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void simulateClick() override { widget_->do_callback(); }

private:
    // The one place FLTK's C-style callback enters vcl; the hook never throws.
    static void trampoline(Fl_Widget*, void* data) {
        auto* peer = static_cast<ButtonPeerImpl*>(static_cast<ControlPeer*>(data));
        if (peer->onClick_) peer->onClick_();
    }
    std::string caption_;
    std::function<void()> onClick_;
};

class EditPeerImpl final : public FltkPeer<backend::EditPeer, PathField> {
public:
    explicit EditPeerImpl(Fl_Group& parent) : FltkPeer(parent) { widget_->when(FL_WHEN_NEVER); }
    std::string text() const override { return std::string(widget_->value(), static_cast<std::size_t>(widget_->size())); }
    void setText(const std::string& text) override { widget_->value(text.data(), static_cast<int>(text.size())); }
    // FL_NO_BOX leaves stale text behind when typing; a flat box in the field's own
    // colour draws the same borderless look cleanly.
    void setBorderless(bool borderless) override { widget_->box(borderless ? FL_FLAT_BOX : FL_DOWN_BOX); }
};

class MemoPeerImpl final : public FltkPeer<backend::MemoPeer, LogView> {
public:
    explicit MemoPeerImpl(Fl_Group& parent) : FltkPeer(parent) {
        // A light highlight keeps the view's own text colour readable when selected.
        widget_->selection_color(fl_rgb_color(173, 214, 255));
    }
    // The fonts we draw with lack the Unicode control pictures: control bytes show in
    // caret notation, so the line stays one visual line.
    void appendLine(const std::string& bytes) override { widget_->appendLine(DisplayUtf8(bytes)); }
    void clear() override { widget_->clear(); }
    void scrollToTop() override {
        widget_->insert_position(0);
        widget_->show_insert_position();
    }
    std::string shownText() const override { return widget_->shownText(); }
    void setBorderless(bool borderless) override { widget_->box(borderless ? FL_FLAT_BOX : FL_DOWN_BOX); }
    void setReadOnly(bool readOnly) override { widget_->readOnly = readOnly; }
    void setScrollBars(bool horizontal, bool vertical) override {
        widget_->alwaysHorizontal = horizontal;
        widget_->alwaysVertical = vertical;
        widget_->resize(widget_->x(), widget_->y(), widget_->w(), widget_->h());
    }
    void setWordWrap(bool wrap) override {
        widget_->wrap_mode(wrap ? Fl_Text_Display::WRAP_AT_BOUNDS : Fl_Text_Display::WRAP_NONE, 0);
    }
};

// ---- the controls of the rescue window ------------------------------------------------

class CheckBox final : public Fl_Check_Button {
public:
    CheckBox() : Fl_Check_Button(0, 0, 10, 10) {}
};

class ProgressBar final : public Fl_Progress {
public:
    ProgressBar() : Fl_Progress(0, 0, 10, 10) {}
};

class CheckBoxPeerImpl final : public FltkPeer<backend::CheckBoxPeer, CheckBox> {
public:
    explicit CheckBoxPeerImpl(Fl_Group& parent) : FltkPeer(parent) {
        widget_->callback(&CheckBoxPeerImpl::trampoline);
        widget_->when(FL_WHEN_CHANGED);
    }
    void setCaption(const std::string& caption) override {
        caption_ = caption;
        widget_->copy_label(escapeLabel(caption).c_str());
        widget_->shortcut(accessKey(caption));
    }
    std::string caption() const override { return caption_; }
    void setChecked(bool checked) override { widget_->value(checked ? 1 : 0); }
    bool checked() const override { return widget_->value() != 0; }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void simulateClick() override {
        if (!widget_->active()) return;
        widget_->value(widget_->value() != 0 ? 0 : 1);
        widget_->do_callback();
    }

private:
    static void trampoline(Fl_Widget*, void* data) {
        auto* peer = static_cast<CheckBoxPeerImpl*>(static_cast<ControlPeer*>(data));
        if (peer->onClick_) peer->onClick_();
    }
    std::string caption_;
    std::function<void()> onClick_;
};

// A text box that shows one line and cuts it at its right edge.
class TextLine final : public Fl_Box {
public:
    TextLine() : Fl_Box(0, 0, 10, 10) { align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP); }
};

class LabelPeerImpl final : public FltkPeer<backend::LabelPeer, TextLine> {
public:
    explicit LabelPeerImpl(Fl_Group& parent) : FltkPeer(parent) { widget_->box(FL_NO_BOX); }
    void setCaption(const std::string& caption) override {
        shown_ = DisplayUtf8(caption);
        widget_->copy_label(labelText(caption).c_str());
        widget_->redraw_label();
    }
    std::string shownText() const override { return shown_; }
    // A label has no box of its own: the window's colour shows through.
    void setColor(std::uint32_t) override {}

private:
    std::string shown_;
};

class StatusBarPeerImpl final : public FltkPeer<backend::StatusBarPeer, TextLine> {
public:
    explicit StatusBarPeerImpl(Fl_Group& parent) : FltkPeer(parent) { widget_->box(FL_THIN_DOWN_BOX); }
    void setText(const std::string& text) override {
        shown_ = DisplayUtf8(text);
        // A little room between the sunken edge and the text.
        widget_->copy_label((" " + labelText(text)).c_str());
        widget_->redraw();
    }
    std::string shownText() const override { return shown_; }

private:
    std::string shown_;
};

class ProgressBarPeerImpl final : public FltkPeer<backend::ProgressBarPeer, ProgressBar> {
public:
    explicit ProgressBarPeerImpl(Fl_Group& parent) : FltkPeer(parent) {
        widget_->selection_color(fl_rgb_color(6, 176, 37));
    }
    void setRange(int minimum, int maximum) override {
        widget_->minimum(static_cast<float>(minimum));
        widget_->maximum(static_cast<float>(maximum));
    }
    void setPosition(int position) override {
        if (position == position_) return;
        position_ = position;
        widget_->value(static_cast<float>(position));
    }
    int position() const override { return position_; }
    void setColor(std::uint32_t) override { widget_->color(FL_WHITE); }

private:
    int position_ = -1;
};

// The list: an Fl_Table_Row that draws the cells its source gives.
class ListTable final : public Fl_Table_Row {
public:
    ListTable() : Fl_Table_Row(0, 0, 10, 10) {
        end();
        col_header(1);
        row_header(0);
        col_resize(1);
        selection_color(fl_rgb_color(173, 214, 255));
        when(FL_WHEN_NEVER);
    }
    int handle(int event) override {
        // The list takes the keyboard focus, from Tab or a click, so that its keys work.
        if (event == FL_FOCUS || event == FL_UNFOCUS) {
            redraw();
            return 1;
        }
        if (event == FL_PUSH && Fl::focus() != this) take_focus();
        if (event == FL_ENTER || event == FL_MOVE) showTipAt(Fl::event_x(), Fl::event_y());
        const std::set<int> before = selectedRows();
        const int handled = Fl_Table_Row::handle(event);
        // The keys move the current row; the selection follows it, as in a list.
        if (event == FL_KEYBOARD && handled != 0 && type() != SELECT_NONE) followCurrentRow();
        if (onSelectionChange && selectedRows() != before) onSelectionChange();
        return handled;
    }
    std::set<int> selectedRows() {
        std::set<int> out;
        for (int r = 0; r < rows(); ++r) {
            if (row_selected(r) == 1) out.insert(r);
        }
        return out;
    }
    std::string cellText(int row, int column) const { return source ? source(row, column) : std::string(); }
    // A cell its column cuts shows its whole text in a tooltip while the pointer rests on
    // it; `tip()` is that text (empty over a cell that fits).
    void showTipAt(int x, int y) {
        int row = -1, column = -1;
        ResizeFlag resizing = RESIZE_NONE;
        const int savedX = Fl::e_x, savedY = Fl::e_y;
        Fl::e_x = x;
        Fl::e_y = y;
        const TableContext context = cursor2rowcol(row, column, resizing);
        Fl::e_x = savedX;
        Fl::e_y = savedY;
        std::string tip;
        int X = 0, Y = 0, W = 0, H = 0;
        if (context == CONTEXT_CELL && find_cell(CONTEXT_CELL, row, column, X, Y, W, H) == 0) {
            const std::string text = DisplayUtf8(cellText(row, column));
            fl_font(font, fontSize);
            if (fl_width(text.c_str()) > W - 8) tip = text;
        }
        tip_ = tip;
        Fl_Tooltip::enter_area(this, X, Y, W, H, tip_.empty() ? nullptr : tip_.c_str());
    }
    const std::string& tip() const { return tip_; }
    // Where a cell stands in the window; false when there is no such cell.
    bool cellBox(int row, int column, int& X, int& Y, int& W, int& H) {
        return find_cell(CONTEXT_CELL, row, column, X, Y, W, H) == 0;
    }

    std::function<std::string(int, int)> source;
    std::function<void()> onSelectionChange;
    std::vector<backend::ListColumnSpec> columns;
    int rowHeight = 20;
    Fl_Font font = FL_HELVETICA;
    int fontSize = 12;
    Fl_Color textColor = FL_BLACK;

protected:
    void draw_cell(TableContext context, int R, int C, int X, int Y, int W, int H) override {
        switch (context) {
            case CONTEXT_STARTPAGE:
                fl_font(font, fontSize);
                return;
            case CONTEXT_COL_HEADER: {
                fl_push_clip(X, Y, W, H);
                fl_draw_box(FL_THIN_UP_BOX, X, Y, W, H, col_header_color());
                fl_color(FL_BLACK);
                fl_font(font, fontSize);
                const std::string text = C < static_cast<int>(columns.size()) ? DisplayUtf8(columns[static_cast<std::size_t>(C)].caption) : "";
                fl_draw(text.c_str(), X + 4, Y, W - 8, H, alignOf(C), nullptr, 0);
                fl_pop_clip();
                return;
            }
            case CONTEXT_CELL: {
                fl_push_clip(X, Y, W, H);
                const bool selected = row_selected(R) == 1;
                fl_color(selected ? selection_color() : color());
                fl_rectf(X, Y, W, H);
                fl_color(textColor);
                fl_font(font, fontSize);
                const std::string text = DisplayUtf8(cellText(R, C));
                fl_draw(text.c_str(), X + 4, Y, W - 8, H, alignOf(C), nullptr, 0);
                fl_pop_clip();
                return;
            }
            default:
                return;
        }
    }

private:
    std::string tip_;
    Fl_Align alignOf(int column) const {
        const bool right = column < static_cast<int>(columns.size()) && columns[static_cast<std::size_t>(column)].rightAligned;
        return (right ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT) | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
    }
    void followCurrentRow() {
        int top = 0, left = 0, bottom = 0, right = 0;
        get_selection(top, left, bottom, right);
        if (top < 0 || top >= rows()) return;
        const bool extend = (Fl::event_state() & FL_SHIFT) != 0 && type() == SELECT_MULTI;
        if (!extend) select_all_rows(0);
        for (int r = std::min(top, bottom); r <= std::max(top, bottom); ++r) {
            if (extend || r == current_row) select_row(r, 1);
        }
    }
};

class ListViewPeerImpl final : public FltkPeer<backend::ListViewPeer, ListTable> {
public:
    explicit ListViewPeerImpl(Fl_Group& parent) : FltkPeer(parent) {}
    void setFont(const FontSpec& f) override {
        widget_->font = fontFor(f);
        widget_->fontSize = f.pixelHeight;
        widget_->textColor = toFl(f.rgb);
        // A row and the header: the text with some air around it.
        widget_->rowHeight = f.pixelHeight + f.pixelHeight / 2 + 4;
        widget_->row_height_all(widget_->rowHeight);
        widget_->col_header_height(f.pixelHeight + f.pixelHeight / 2 + 6);
        widget_->redraw();
    }
    void setColumns(const std::vector<backend::ListColumnSpec>& columns) override {
        widget_->columns = columns;
        widget_->cols(static_cast<int>(columns.size()));
        for (std::size_t i = 0; i < columns.size(); ++i) widget_->col_width(static_cast<int>(i), columns[i].width);
        widget_->redraw();
    }
    void setCellSource(std::function<std::string(int, int)> source) override { widget_->source = std::move(source); }
    void setRowCount(int rows) override {
        const int before = widget_->rows();
        widget_->rows(rows);
        if (rows > before) widget_->row_height_all(widget_->rowHeight);
        if (rows < before) widget_->select_all_rows(0);
        widget_->redraw();
    }
    int rowCount() const override { return widget_->rows(); }
    void refreshRow(int) override { widget_->redraw(); }
    void setMultiSelect(bool multiSelect) override {
        widget_->type(multiSelect ? Fl_Table_Row::SELECT_MULTI : Fl_Table_Row::SELECT_SINGLE);
    }
    std::vector<int> selection() const override {
        const std::set<int> rows = widget_->selectedRows();
        return {rows.begin(), rows.end()};
    }
    void setSelection(const std::vector<int>& rows) override {
        widget_->select_all_rows(0);
        for (int r : rows) widget_->select_row(r, 1);
        if (!rows.empty() && rows.front() < widget_->rows()) {
            widget_->set_selection(rows.front(), 0, rows.front(), 0);
            int top = 0, bottom = 0, left = 0, right = 0;
            widget_->visible_cells(top, bottom, left, right);
            if (rows.front() < top || rows.front() > bottom) widget_->row_position(rows.front());
        }
        widget_->redraw();
    }
    void setOnSelectionChange(std::function<void()> onChange) override { widget_->onSelectionChange = std::move(onChange); }
    std::string shownCell(int row, int column) const override {
        if (row < 0 || row >= widget_->rows() || column < 0 || column >= widget_->cols()) return {};
        return DisplayUtf8(widget_->cellText(row, column));
    }
    std::vector<std::string> shownColumns() const override {
        std::vector<std::string> out;
        for (const auto& c : widget_->columns) out.push_back(DisplayUtf8(c.caption));
        return out;
    }
    std::string tipOver(int row, int column) override {
        int X = 0, Y = 0, W = 0, H = 0;
        if (!widget_->cellBox(row, column, X, Y, W, H)) return {};
        widget_->showTipAt(X + W / 2, Y + H / 2);
        return widget_->tip();
    }
};

// Draws on the widget's face through fl_draw, offset to the widget's place.
class FltkCanvas final : public backend::CanvasPeer {
public:
    FltkCanvas(int x, int y) : x_(x), y_(y) {}
    void fillRect(const Bounds& r, std::uint32_t rgb) override { fl_rectf(x_ + r.left, y_ + r.top, r.width, r.height, toFl(rgb)); }
    void frameRect(const Bounds& r, std::uint32_t rgb) override {
        fl_color(toFl(rgb));
        fl_rect(x_ + r.left, y_ + r.top, r.width, r.height);
    }
    void line(int x0, int y0, int x1, int y1, std::uint32_t rgb) override {
        fl_color(toFl(rgb));
        fl_line(x_ + x0, y_ + y0, x_ + x1, y_ + y1);
    }
    void setFont(const FontSpec& f) override { fl_font(fontFor(f), f.pixelHeight); }
    std::pair<int, int> textExtent(const std::string& text) override {
        const std::string shown = DisplayUtf8(text);
        return {static_cast<int>(fl_width(shown.c_str())), fl_height()};
    }
    void textOut(int x, int y, const std::string& text, std::uint32_t rgb) override {
        fl_color(toFl(rgb));
        const std::string shown = DisplayUtf8(text);
        fl_draw(shown.c_str(), x_ + x, y_ + y + fl_height() - fl_descent());
    }

private:
    int x_, y_;
};

class PaintedBox final : public Fl_Box {
public:
    PaintedBox() : Fl_Box(0, 0, 10, 10) { box(FL_FLAT_BOX); }
    std::function<void(backend::CanvasPeer&, int, int)> onPaint;

protected:
    void draw() override {
        draw_box();
        if (!onPaint) return;
        fl_push_clip(x(), y(), w(), h());
        FltkCanvas canvas(x(), y());
        onPaint(canvas, w(), h());
        fl_pop_clip();
    }
};

class PaintBoxPeerImpl final : public FltkPeer<backend::PaintBoxPeer, PaintedBox> {
public:
    explicit PaintBoxPeerImpl(Fl_Group& parent) : FltkPeer(parent) {}
    void setOnPaint(std::function<void(backend::CanvasPeer&, int, int)> onPaint) override {
        widget_->onPaint = std::move(onPaint);
        widget_->redraw();
    }
    void invalidate() override { widget_->redraw(); }
};

// file:///a%20b/c.avi (a desktop's drop) as /a b/c.avi; anything else as it is.
std::string droppedPath(const std::string& item) {
    const std::string scheme = "file://";
    if (item.compare(0, scheme.size(), scheme) != 0) return item;
    std::size_t start = scheme.size();
    // file://host/path: the path starts at the first slash after the host.
    start = item.find('/', start);
    if (start == std::string::npos) return {};
    std::string out;
    for (std::size_t i = start; i < item.size(); ++i) {
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (item[i] == '%' && i + 2 < item.size() && hex(item[i + 1]) && hex(item[i + 2])) {
            out += static_cast<char>(std::stoi(item.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += item[i];
        }
    }
    return out;
}

class FormWindow final : public Fl_Double_Window {
public:
    FormWindow() : Fl_Double_Window(10, 10) {
        end();
        // The whole window is resizable; the anchors then place each control.
        resizable(this);
        callback(&FormWindow::onClose);
    }
    void resize(int X, int Y, int W, int H) override {
        const bool sized = W != w() || H != h();
        Fl_Double_Window::resize(X, Y, W, H);
        if (sized && onResize) onResize(W, H);
    }
    int handle(int event) override {
        if (onDrop) {
            switch (event) {
                // Taken here, before any control could take the drop as text.
                // The window is the drop's target itself: FLTK sends the release to the
                // widget it last saw below the pointer, and without one refuses the drop.
                case FL_DND_ENTER:
                case FL_DND_DRAG:
                    Fl::belowmouse(this);
                    return 1;
                case FL_DND_LEAVE:
                    return 1;
                // Where it lands: the paste that carries the paths comes after, with no point.
                case FL_DND_RELEASE:
                    dropX_ = Fl::event_x();
                    dropY_ = Fl::event_y();
                    return 1;
                case FL_PASTE:
                    takeDrop(std::string(Fl::event_text(), static_cast<std::size_t>(Fl::event_length())));
                    return 1;
                default:
                    break;
            }
        }
        if (event == FL_SHORTCUT) {
            const int key = Fl::event_key();
            const bool plain = (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0;
            if (plain && (key == FL_Enter || key == FL_KP_Enter) && onEnter && onEnter()) return 1;
            if (plain && key == FL_Escape && onEscape && onEscape()) return 1;
        }
        return Fl_Double_Window::handle(event);
    }
    void takeDrop(const std::string& list) {
        std::vector<std::string> paths;
        std::size_t start = 0;
        while (start < list.size()) {
            std::size_t end = list.find('\n', start);
            if (end == std::string::npos) end = list.size();
            std::string item = list.substr(start, end - start);
            if (!item.empty() && item.back() == '\r') item.pop_back();
            // A uri-list's comment lines start with "#".
            if (!item.empty() && item[0] != '#') {
                std::string path = droppedPath(item);
                if (!path.empty()) paths.push_back(std::move(path));
            }
            start = end + 1;
        }
        if (!paths.empty() && onDrop) onDrop(paths, dropX_, dropY_);
    }
    std::function<void(int, int)> onResize;
    std::function<bool()> onEnter, onEscape;
    std::function<void(const std::vector<std::string>&, int, int)> onDrop;
    std::function<void()> onClosing;

private:
    int dropX_ = 0, dropY_ = 0;
    // Forms do not close on Escape; only from the frame.
    static void onClose(Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        auto* window = static_cast<FormWindow*>(w);
        if (window->onClosing) window->onClosing();
        w->hide();
    }
};

class FormPeerImpl final : public backend::FormPeer {
public:
    explicit FormPeerImpl(const char* windowClass) : window_(std::make_unique<FormWindow>()) {
        // WM_CLASS: what desktops match the .desktop entry and its icon against.
        window_->xclass(windowClass);
    }
    ~FormPeerImpl() override {
        // Control peers own their widgets: take any left off the window before it goes.
        while (window_->children() > 0) window_->remove(window_->child(0));
    }
    std::unique_ptr<backend::ButtonPeer> createButton(bool) override { return std::make_unique<ButtonPeerImpl>(*window_); }
    std::unique_ptr<backend::EditPeer> createEdit() override { return std::make_unique<EditPeerImpl>(*window_); }
    std::unique_ptr<backend::MemoPeer> createMemo() override { return std::make_unique<MemoPeerImpl>(*window_); }
    std::unique_ptr<backend::CheckBoxPeer> createCheckBox() override { return std::make_unique<CheckBoxPeerImpl>(*window_); }
    std::unique_ptr<backend::LabelPeer> createLabel() override { return std::make_unique<LabelPeerImpl>(*window_); }
    std::unique_ptr<backend::ListViewPeer> createListView() override { return std::make_unique<ListViewPeerImpl>(*window_); }
    std::unique_ptr<backend::ProgressBarPeer> createProgressBar() override {
        return std::make_unique<ProgressBarPeerImpl>(*window_);
    }
    std::unique_ptr<backend::StatusBarPeer> createStatusBar() override {
        return std::make_unique<StatusBarPeerImpl>(*window_);
    }
    std::unique_ptr<backend::PaintBoxPeer> createPaintBox() override { return std::make_unique<PaintBoxPeerImpl>(*window_); }
    void setCaption(const std::string& caption) override { window_->copy_label(caption.c_str()); }
    std::string caption() const override { return window_->label() != nullptr ? window_->label() : ""; }
    void setColor(std::uint32_t rgb) override { window_->color(toFl(rgb)); }
    // The client size is the window's size: the window manager adds its own frame.
    void setPlacement(const backend::Placement& p) override {
        window_->resize(p.left, p.top, p.clientWidth, p.clientHeight);
        window_->size_range(1, 1);
    }
    std::pair<int, int> clientSize() const override { return {window_->w(), window_->h()}; }
    void setOnResize(std::function<void(int, int)> onResize) override { window_->onResize = std::move(onResize); }
    // FLTK moves the focus in child order.
    void setTabOrder(const std::vector<ControlPeer*>& order) override {
        int index = 0;
        for (ControlPeer* peer : order) window_->insert(*WidgetOf(*peer), index++);
    }
    std::vector<const ControlPeer*> focusOrder() const override {
        std::vector<const ControlPeer*> order;
        for (int i = 0; i < window_->children(); ++i) {
            order.push_back(static_cast<const ControlPeer*>(window_->child(i)->user_data()));
        }
        return order;
    }
    void setIcon(const std::vector<std::uint8_t>& icoFile) override {
        IconImage decoded;
        if (!DecodeIco(icoFile, decoded)) return;
        icon_ = std::move(decoded);
        const Fl_RGB_Image image(icon_.rgba.data(), icon_.width, icon_.height, 4);
        window_->icon(&image);  // FLTK copies the picture
    }
    void setOnDialogKeys(std::function<bool()> onEnter, std::function<bool()> onEscape) override {
        window_->onEnter = std::move(onEnter);
        window_->onEscape = std::move(onEscape);
    }
    void setOnDropFiles(std::function<void(const std::vector<std::string>&, int, int)> onDrop) override {
        window_->onDrop = std::move(onDrop);
    }
    // As a desktop drops: released at the point, then a uri-list delivered as the paste
    // that ends the drag.
    void simulateDropFilesAt(const std::vector<std::string>& paths, int x, int y) override {
        std::string list;
        static const char hex[] = "0123456789ABCDEF";
        for (const std::string& path : paths) {
            list += "file://";
            for (const char c : path) {
                const auto byte = static_cast<unsigned char>(c);
                if (std::isalnum(byte) != 0 || std::strchr("/-._~", c) != nullptr) {
                    list += c;
                } else {
                    list += '%';
                    list += hex[byte >> 4];
                    list += hex[byte & 15];
                }
            }
            list += "\r\n";
        }
        Fl::e_text = list.data();
        Fl::e_length = static_cast<int>(list.size());
        Fl::e_x = x;
        Fl::e_y = y;
        window_->handle(FL_DND_RELEASE);
        window_->handle(FL_PASTE);
        Fl::e_text = nullptr;
        Fl::e_length = 0;
    }
    void setOnClose(std::function<void()> onClose) override { window_->onClosing = std::move(onClose); }
    void show() override { window_->show(); }
    // As a close from the frame: the form hears of it first.
    void close() override {
        if (window_->onClosing && window_->shown()) window_->onClosing();
        window_->hide();
    }
    bool visible() const override { return window_->shown() != 0 && window_->visible() != 0; }
    void* handle() const override { return window_.get(); }
    Fl_Window* window() const { return window_.get(); }

private:
    const std::unique_ptr<FormWindow> window_;
    IconImage icon_;
};

}  // namespace

Fl_Widget* WidgetOf(const ControlPeer& peer) {
    const auto* owner = dynamic_cast<const WidgetPeer*>(&peer);
    return owner != nullptr ? &owner->widget() : nullptr;
}

Fl_Window* WindowOf(const backend::FormPeer& peer) {
    const auto* form = dynamic_cast<const FormPeerImpl*>(&peer);
    return form != nullptr ? form->window() : nullptr;
}

std::unique_ptr<backend::FormPeer> CreateFormPeer(const char* windowClass) {
    return std::make_unique<FormPeerImpl>(windowClass);
}

}  // namespace vcl::fltk
