// The peers on FLTK 1.3 widgets: the form's window, its buttons, path fields and log view.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <cstring>
#include <map>
#include <memory>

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
    // Forms do not close on Escape; only from the frame.
    static void onClose(Fl_Widget* w, void*) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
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
    void show() override { window_->show(); }
    void close() override { window_->hide(); }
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
