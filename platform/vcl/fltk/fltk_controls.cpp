// The class library's controls on FLTK 1.3 (X11). Only this folder includes FLTK.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include <vcl.h>
#include <windows.h>

#include "backend.h"
#include "fltk_peers.h"
#include "internal.h"

namespace vcl::backend {
namespace {

Fl_Color toFl(std::uint32_t rgb) {
    return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                        static_cast<uchar>((rgb >> 16) & 0xFF));
}

// FLTK draws "@" as the start of a symbol and, on buttons, "&" as a shortcut mark;
// captions keep "&" (the class library's accelerator) but a literal "@" is doubled.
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

// Widgets report their position within the window they are on.
Bounds boundsOf(const Fl_Widget& w) {
    return {w.x(), w.y(), w.w(), w.h()};
}

class Button final : public Fl_Button {
public:
    Button() : Fl_Button(0, 0, 10, 10) {}
};

class ButtonPeerImpl final : public ButtonPeer {
public:
    ButtonPeerImpl(Fl_Group& parent) : widget_(new Button) {
        parent.add(widget_);
        widget_->callback(&ButtonPeerImpl::trampoline, this);
        widget_->when(FL_WHEN_RELEASE);
        widget_->clear_visible_focus();
        widget_->set_visible_focus();
    }
    ~ButtonPeerImpl() override { delete widget_; }
    void setBounds(const Bounds& b) override { widget_->resize(b.left, b.top, b.width, b.height); widget_->redraw(); }
    Bounds actualBounds() const override { return boundsOf(*widget_); }
    void setFont(const FontSpec& f) override {
        widget_->labelfont(fontFor(f));
        widget_->labelsize(f.pixelHeight);
        widget_->labelcolor(toFl(f.rgb));
    }
    void setColor(std::uint32_t rgb) override { widget_->color(toFl(rgb)); }
    void setCaption(const std::string& caption) override {
        caption_ = caption;
        widget_->copy_label(escapeLabel(caption).c_str());
    }
    std::string caption() const override { return caption_; }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void simulateClick() override { widget_->do_callback(); }
    Fl_Widget* widget() const { return widget_; }

private:
    // The one place FLTK's C-style callback enters the class library. onClick catches
    // what the handler throws, so nothing unwinds through FLTK.
    static void trampoline(Fl_Widget*, void* self) {
        auto* peer = static_cast<ButtonPeerImpl*>(self);
        if (peer->onClick_) peer->onClick_();
    }
    Button* widget_;
    std::string caption_;
    std::function<void()> onClick_;
};

class EditPeerImpl final : public EditPeer {
public:
    EditPeerImpl(Fl_Group& parent) : widget_(new Fl_Input(0, 0, 10, 10)) {
        parent.add(widget_);
        widget_->when(FL_WHEN_NEVER);
    }
    ~EditPeerImpl() override { delete widget_; }
    void setBounds(const Bounds& b) override { widget_->resize(b.left, b.top, b.width, b.height); widget_->redraw(); }
    Bounds actualBounds() const override { return boundsOf(*widget_); }
    void setFont(const FontSpec& f) override {
        widget_->textfont(fontFor(f));
        widget_->textsize(f.pixelHeight);
        widget_->textcolor(toFl(f.rgb));
    }
    void setColor(std::uint32_t rgb) override { widget_->color(toFl(rgb)); }
    std::string text() const override { return std::string(widget_->value(), static_cast<std::size_t>(widget_->size())); }
    void setText(const std::string& text) override { widget_->value(text.data(), static_cast<int>(text.size())); }
    // FL_NO_BOX leaves stale text behind when typing; a flat box in the field's own
    // colour draws the same borderless look cleanly.
    void setBorderless(bool borderless) override { widget_->box(borderless ? FL_FLAT_BOX : FL_DOWN_BOX); }
    Fl_Widget* widget() const { return widget_; }

private:
    Fl_Input* widget_;
};

// The log view: an editor widget for its selection, caret keys and Ctrl+C, which
// turns away every change while read-only.
class LogView final : public Fl_Text_Editor {
public:
    LogView() : Fl_Text_Editor(0, 0, 10, 10) {
        buffer(&buffer_);
        // Scroll bars present as the class library draws them; see resize().
        scrollbar_align(FL_ALIGN_BOTTOM | FL_ALIGN_RIGHT);
    }
    ~LogView() override { buffer(nullptr); }

    bool readOnly = true;
    bool alwaysHorizontal = false;
    bool alwaysVertical = false;

    int handle(int event) override {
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

    // Fl_Text_Display shows a scroll bar only while there is something to scroll; a
    // memo with both scroll bars always shows them.
    void resize(int X, int Y, int W, int H) override {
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

    Fl_Text_Buffer buffer_;

private:
    static bool allowedWhileReadOnly() {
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
};

class MemoPeerImpl final : public MemoPeer {
public:
    MemoPeerImpl(Fl_Group& parent) : widget_(new LogView) {
        parent.add(widget_);
        // A light highlight keeps the view's own text colour readable when selected.
        widget_->selection_color(fl_rgb_color(173, 214, 255));
    }
    ~MemoPeerImpl() override { delete widget_; }
    void setBounds(const Bounds& b) override { widget_->resize(b.left, b.top, b.width, b.height); widget_->redraw(); }
    Bounds actualBounds() const override { return boundsOf(*widget_); }
    void setFont(const FontSpec& f) override {
        widget_->textfont(fontFor(f));
        widget_->textsize(f.pixelHeight);
        widget_->textcolor(toFl(f.rgb));
        widget_->redraw();
    }
    void setColor(std::uint32_t rgb) override { widget_->color(toFl(rgb)); }

    void appendLine(const std::string& bytes) override {
        // The fonts we draw with lack the Unicode control pictures: control bytes show
        // in caret notation, so the line stays one visual line.
        std::string shown = DisplayUtf8(bytes, ControlMarks::Caret);
        Fl_Text_Buffer& buffer = widget_->buffer_;
        if (lines_ > 0) shown.insert(shown.begin(), '\n');
        buffer.append(shown.c_str());
        ++lines_;
        // Follows the last line, as the class library's memo does on Add.
        widget_->insert_position(buffer.line_start(buffer.length()));
        widget_->show_insert_position();
        widget_->redraw();
    }
    std::string shownText() const override {
        char* text = widget_->buffer_.text();
        std::string out(text);
        std::free(text);
        return out;
    }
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
    Fl_Widget* widget() const { return widget_; }

private:
    LogView* widget_;
    std::size_t lines_ = 0;
};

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
    std::function<void(int, int)> onResize;

private:
    // The class library's forms do not close on Escape; only from the frame.
    static void onClose(Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        w->hide();
    }
};

class FormPeerImpl final : public FormPeer {
public:
    FormPeerImpl() : window_(new FormWindow) {
        // WM_CLASS: what desktops match the .desktop entry and its icon against.
        static const std::string windowClass = applicationTitle();
        window_->xclass(windowClass.c_str());
    }
    ~FormPeerImpl() override {
        // Control peers own their widgets: take them off the window, not delete them.
        while (window_->children() > 0) window_->remove(window_->child(0));
        delete window_;
    }
    std::unique_ptr<ButtonPeer> createButton(bool) override { return std::make_unique<ButtonPeerImpl>(*window_); }
    std::unique_ptr<EditPeer> createEdit() override { return std::make_unique<EditPeerImpl>(*window_); }
    std::unique_ptr<MemoPeer> createMemo() override { return std::make_unique<MemoPeerImpl>(*window_); }
    void setCaption(const std::string& caption) override { window_->copy_label(caption.c_str()); }
    void setColor(std::uint32_t rgb) override { window_->color(toFl(rgb)); }
    void setPlacement(int left, int top, int clientWidth, int clientHeight) override {
        window_->resize(left, top, clientWidth, clientHeight);
        window_->size_range(1, 1);
    }
    std::pair<int, int> clientSize() const override { return {window_->w(), window_->h()}; }
    void setOnResize(std::function<void(int, int)> onResize) override { window_->onResize = std::move(onResize); }
    void setTabOrder(const std::vector<ControlPeer*>& order) override {
        int index = 0;
        for (ControlPeer* peer : order) window_->insert(*fltk::WidgetOf(*peer), index++);
    }
    void setIcon(const std::vector<std::uint8_t>& icoFile) override {
        IconImage decoded;
        if (!DecodeIco(icoFile, decoded)) return;
        icon_ = std::move(decoded);
        const Fl_RGB_Image image(icon_.rgba.data(), icon_.width, icon_.height, 4);
        window_->icon(&image);  // FLTK copies the picture
    }
    void show() override { window_->show(); }
    void close() override { window_->hide(); }
    bool visible() const override { return window_->shown() != 0 && window_->visible() != 0; }
    void* handle() const override { return window_; }
    Fl_Window* window() const { return window_; }

private:
    FormWindow* window_;
    IconImage icon_;
};

std::string displayName() {
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' ? name : "";
}

}  // namespace

bool connect(std::string& problem) {
    if (fl_display != nullptr) return true;
    const std::string name = displayName();
    if (name.empty()) {
        problem = "cannot open a window: no X display is set (DISPLAY is empty)";
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        problem = "cannot open a window: the X display \"" + name + "\" does not answer";
        return false;
    }
    fl_open_display(display);
    Fl::scheme("gtk+");
    Fl::visible_focus(1);
    return true;
}

bool connected() {
    return fl_display != nullptr;
}

std::string applicationTitle() {
    return program_invocation_short_name;
}

int screenPixelsPerInch() {
    // The desktop's logical resolution (Xft.dpi), not the one the X server computes
    // from its physical size: Xvfb claims 100 while its desktop means 96.
    const char* resources = fl_display != nullptr ? XResourceManagerString(fl_display) : nullptr;
    if (resources == nullptr) return 96;
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (at == nullptr) return 96;
    errno = 0;
    const double dpi = std::strtod(at + std::strlen("Xft.dpi:"), nullptr);
    if (errno != 0 || !(dpi >= 24 && dpi <= 960)) return 96;
    return static_cast<int>(std::lround(dpi));
}

std::uint32_t systemColor(int index) {
    switch (index) {
        case 5: return 0xFFFFFF;   // window background
        case 8: return 0x000000;   // window text
        case 15: return 0xF0F0F0;  // button face
        case 18: return 0x000000;  // button text
        default: return 0xC0C0C0;
    }
}

std::unique_ptr<FormPeer> createForm() {
    return std::make_unique<FormPeerImpl>();
}

void runMessageLoop(FormPeer& mainForm) {
    while (mainForm.visible()) {
        if (Fl::wait(1e20) < 0) break;
    }
}

void processMessages() {
    Fl::check();
}

namespace {

// FLTK's patterns: "*.*" means every file; several patterns joined by ";" become an
// alternative. Its matching ignores case, as Windows does.
std::string toFltkPattern(const std::string& patterns) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = patterns.find(';', start);
        std::string part = patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (part == "*.*") part = "*";
        for (char& c : part) {
            // Characters that would end the pattern or the alternative early.
            if (c == ',' || c == '{' || c == '}' || c == '\t' || c == '\n') c = '?';
        }
        parts.push_back(part);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (parts.size() == 1) return parts.front();
    std::string out = "{";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "," : "") + parts[i];
    return out + "}";
}

bool isExistingFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

bool runOpenDialog(const OpenDialogRequest& request, std::string& fileName) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(request.title.empty() ? "Open" : request.title.c_str());
    std::string filter;
    for (const auto& [description, pattern] : request.filters) {
        std::string label;
        for (char c : description) label += (c == '\t' || c == '\n') ? ' ' : c;
        filter += label + "\t" + toFltkPattern(pattern) + "\n";
    }
    if (!filter.empty()) {
        chooser.filter(filter.c_str());
        if (request.filterIndex >= 1 && request.filterIndex <= static_cast<int>(request.filters.size())) {
            chooser.filter_value(request.filterIndex - 1);
        }
    }
    if (!request.initialDir.empty()) chooser.directory(request.initialDir.c_str());
    if (!request.fileName.empty()) chooser.preset_file(request.fileName.c_str());
    for (;;) {
        switch (chooser.show()) {
            case 0:
                break;
            case 1:
                return false;
            default:
                throw Exception(std::string("The file chooser failed: ") +
                                (chooser.errmsg() != nullptr ? chooser.errmsg() : "no reason given"));
        }
        const char* chosen = chooser.filename();
        if (chosen == nullptr || *chosen == '\0') return false;
        // FLTK's own chooser lets a name be typed; an open dialog takes existing files only.
        if (request.fileMustExist && !isExistingFile(chosen)) {
            const std::string message = std::string(chosen) + "\nFile not found.\nPlease verify the correct file name was given.";
            MessageBoxA(static_cast<HWND>(request.owner), message.c_str(), "Open", MB_OK);
            continue;
        }
        fileName = chosen;
        return true;
    }
}

}  // namespace vcl::backend

namespace vcl::fltk {

Fl_Widget* WidgetOf(const backend::ControlPeer& peer) {
    using namespace backend;
    if (const auto* b = dynamic_cast<const ButtonPeerImpl*>(&peer)) return b->widget();
    if (const auto* e = dynamic_cast<const EditPeerImpl*>(&peer)) return e->widget();
    if (const auto* m = dynamic_cast<const MemoPeerImpl*>(&peer)) return m->widget();
    return nullptr;
}

Fl_Window* WindowOf(const backend::FormPeer& peer) {
    const auto* form = dynamic_cast<const backend::FormPeerImpl*>(&peer);
    return form != nullptr ? form->window() : nullptr;
}

}  // namespace vcl::fltk
