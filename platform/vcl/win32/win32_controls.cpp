// The control peers on native controls: BUTTON for the buttons and check boxes, EDIT
// for the path fields and the log view, STATIC for labels, the common controls'
// progress bar and status bar.
#include "platform/vcl/win32/win32_internal.h"

#include <commctrl.h>

#include "platform/text/visible_line.h"

namespace vcl::win32 {
namespace {
const char kPeerProperty[] = "QuellorPeer";
}  // namespace

// ---- what every control shares ------------------------------------------------------

Win32Control::~Win32Control() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
        RemovePropA(hwnd_, kPeerProperty);
        DestroyWindow(hwnd_);
    }
    if (font_ != nullptr) DeleteObject(font_);
}

Win32Control* Win32Control::of(HWND hwnd) {
    return hwnd == nullptr ? nullptr : static_cast<Win32Control*>(GetPropA(hwnd, kPeerProperty));
}

void Win32Control::takeFocus() {
    form_.focusControl(hwnd_);
}

bool Win32Control::hasFocus() const {
    return hwnd_ != nullptr && form_.focusedControl() == hwnd_;
}

void Win32Control::create(const char* className, DWORD style, DWORD exStyle, const char* text) {
    hwnd_ = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, form_.hwnd(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), Instance(), nullptr);
    SetPropA(hwnd_, kPeerProperty, this);
}

void Win32Control::recreate(const char* className, DWORD style, DWORD exStyle) {
    HWND old = hwnd_;
    const std::string text = WindowText(old);
    HWND previous = GetWindow(old, GW_HWNDPREV);
    RemovePropA(old, kPeerProperty);
    hwnd_ = nullptr;
    create(className, style, exStyle, text.c_str());
    SetWindowPos(hwnd_, previous != nullptr ? previous : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(old);
    MoveWindow(hwnd_, bounds_.left, bounds_.top, bounds_.width, bounds_.height, TRUE);
    if (font_ != nullptr) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

void Win32Control::place(const Bounds& bounds) {
    bounds_ = bounds;
    MoveWindow(hwnd_, bounds.left, bounds.top, bounds.width, bounds.height, TRUE);
}

Bounds Win32Control::actual() const {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    MapWindowPoints(HWND_DESKTOP, form_.hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

HFONT CreateFontFor(const FontSpec& font) {
    return CreateFontA(-font.pixelHeight, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                       font.strikeOut, font.charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
}

void Win32Control::useFont(const FontSpec& font) {
    HFONT created = CreateFontFor(font);
    if (created == nullptr) return;  // the system font stays
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
    if (font_ != nullptr) DeleteObject(font_);
    font_ = created;
    textRgb_ = font.rgb;
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Control::useColor(std::uint32_t rgb) {
    background_.set(rgb);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

HBRUSH Win32Control::paintColors(HDC dc) {
    SetTextColor(dc, ToColorRef(textRgb_));
    if (!background_.valid()) return nullptr;
    SetBkColor(dc, ToColorRef(background_.rgb()));
    return background_.get();
}

namespace {

// ---- buttons --------------------------------------------------------------------------

// TButton is the system's push button. TBitBtn draws its own face so that its caption
// takes the font's colour.
class Win32Button final : public Win32Peer<backend::ButtonPeer> {
public:
    Win32Button(FormWindow& form, bool bitBtn) : Win32Peer(form, form.nextControlId()), ownerDrawn_(bitBtn) {
        create("BUTTON", WS_TABSTOP | (bitBtn ? BS_OWNERDRAW : BS_PUSHBUTTON), 0);
    }

    void setCaption(const std::string& caption) override { SetWindowTextA(hwnd_, caption.c_str()); }
    std::string caption() const override { return WindowText(hwnd_); }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void simulateClick() override { SendMessageA(hwnd_, BM_CLICK, 0, 0); }

    void command(WORD code) override {
        if (code == BN_CLICKED) CallHook(onClick_);
    }

    void draw(const DRAWITEMSTRUCT& item) override {
        if (!ownerDrawn_) return;
        RECT face = item.rcItem;
        const bool pushed = (item.itemState & ODS_SELECTED) != 0;
        DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
        RECT text = item.rcItem;
        if (pushed) OffsetRect(&text, 1, 1);
        const std::string label = WindowText(hwnd_);
        const int saved = SaveDC(item.hDC);
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) != 0 ? GetSysColor(COLOR_GRAYTEXT)
                                                                     : ToColorRef(textRgb_));
        if (auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0))) SelectObject(item.hDC, font);
        DrawTextA(item.hDC, label.c_str(), static_cast<int>(label.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(item.hDC, saved);
        if ((item.itemState & ODS_FOCUS) != 0) {
            RECT focus = item.rcItem;
            InflateRect(&focus, -4, -4);
            DrawFocusRect(item.hDC, &focus);
        }
    }

private:
    bool ownerDrawn_;
    std::function<void()> onClick_;
};

// ---- the path field ---------------------------------------------------------------------

class Win32Edit final : public Win32Peer<backend::EditPeer> {
public:
    explicit Win32Edit(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create("EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    }

    std::string text() const override { return WindowText(hwnd_); }
    void setText(const std::string& text) override { SetWindowTextA(hwnd_, text.c_str()); }
    void setBorderless(bool borderless) override {
        // The sunken edge is a frame style: switching it needs only a frame recalculation.
        const LONG_PTR ex = GetWindowLongPtrA(hwnd_, GWL_EXSTYLE);
        SetWindowLongPtrA(hwnd_, GWL_EXSTYLE, borderless ? (ex & ~WS_EX_CLIENTEDGE) : (ex | WS_EX_CLIENTEDGE));
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
};

// ---- the log view ------------------------------------------------------------------------

// A multi-line EDIT. The scroll bars and word wrap are read by the control only when it
// is made, so changing them makes it anew. With a horizontal scroll bar the control
// scrolls instead of wrapping.
class Win32Memo final : public Win32Peer<backend::MemoPeer> {
public:
    explicit Win32Memo(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create("EDIT", style(), exStyle());
        limitless();
    }

    // The bytes as the ANSI code page shows them, control bytes as caret marks, so a
    // line is always exactly one visual line and never cut short at a zero byte.
    void appendLine(const std::string& bytes) override {
        const std::string shown = quellor::text::VisibleLine(bytes);
        const auto end = static_cast<WPARAM>(GetWindowTextLengthA(hwnd_));
        const std::string piece = (lines_ > 0 ? "\r\n" : "") + shown;
        SendMessageA(hwnd_, EM_SETSEL, end, static_cast<LPARAM>(end));
        SendMessageA(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
        ++lines_;
        // The caret at the start of the new line: the view scrolls down to it and back
        // to the left edge, where every line begins.
        const auto start = static_cast<WPARAM>(GetWindowTextLengthA(hwnd_) - static_cast<int>(shown.size()));
        SendMessageA(hwnd_, EM_SETSEL, start, static_cast<LPARAM>(start));
        SendMessageA(hwnd_, EM_SCROLLCARET, 0, 0);
    }
    void clear() override {
        SetWindowTextA(hwnd_, "");
        lines_ = 0;
    }
    // Back to the first line and the left edge; drawn anew whole, as the control leaves
    // pieces of the lines it scrolled past otherwise (seen under Wine).
    void scrollToTop() override {
        SendMessageA(hwnd_, EM_SETSEL, 0, 0);
        SendMessageA(hwnd_, EM_SCROLLCARET, 0, 0);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
    std::string shownText() const override {
        std::string text = WindowText(hwnd_);
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            out += text[i];
        }
        return out;
    }
    void setBorderless(bool borderless) override {
        if (borderless_ == borderless) return;
        borderless_ = borderless;
        remake();
    }
    void setReadOnly(bool readOnly) override {
        readOnly_ = readOnly;
        SendMessageA(hwnd_, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
    }
    void setScrollBars(bool horizontal, bool vertical) override {
        if (horizontal_ == horizontal && vertical_ == vertical) return;
        horizontal_ = horizontal;
        vertical_ = vertical;
        remake();
    }
    void setWordWrap(bool wrap) override {
        if (wrap_ == wrap) return;
        wrap_ = wrap;
        remake();
    }

private:
    DWORD style() const {
        DWORD s = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
        if (readOnly_) s |= ES_READONLY;
        if (vertical_) s |= WS_VSCROLL;
        if (horizontal_) s |= WS_HSCROLL;
        if (!wrap_) s |= ES_AUTOHSCROLL;
        return s;
    }
    DWORD exStyle() const { return borderless_ ? 0 : WS_EX_CLIENTEDGE; }
    // The log is never trimmed: no limit of the control's own (its default is 32K).
    void limitless() { SendMessageA(hwnd_, EM_SETLIMITTEXT, 0, 0); }
    void remake() {
        recreate("EDIT", style(), exStyle());
        limitless();
    }

    bool borderless_ = false;
    bool readOnly_ = false;
    bool horizontal_ = false;
    bool vertical_ = false;
    bool wrap_ = true;
    int lines_ = 0;
};

// ---- the check box ------------------------------------------------------------------------

class Win32CheckBox final : public Win32Peer<backend::CheckBoxPeer> {
public:
    explicit Win32CheckBox(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create("BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0);
    }
    void setCaption(const std::string& caption) override { SetWindowTextA(hwnd_, caption.c_str()); }
    std::string caption() const override { return WindowText(hwnd_); }
    void setChecked(bool checked) override { SendMessageA(hwnd_, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }
    bool checked() const override { return SendMessageA(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void simulateClick() override { SendMessageA(hwnd_, BM_CLICK, 0, 0); }
    void command(WORD code) override {
        if (code == BN_CLICKED) CallHook(onClick_);
    }

private:
    std::function<void()> onClick_;
};

// ---- the label and the status line -----------------------------------------------------------

// One line: no "&" prefixes, a long path shortened in its middle rather than wrapped.
class Win32Label final : public Win32Peer<backend::LabelPeer> {
public:
    explicit Win32Label(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create("STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS, 0);
    }
    void setCaption(const std::string& caption) override {
        SetWindowTextA(hwnd_, quellor::text::VisibleLine(caption).c_str());
    }
    std::string shownText() const override { return WindowText(hwnd_); }
};

// The common controls' status bar, placed by the form like any control.
class Win32StatusBar final : public Win32Peer<backend::StatusBarPeer> {
public:
    explicit Win32StatusBar(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create(STATUSCLASSNAMEA, CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0);
    }
    void setText(const std::string& text) override {
        SendMessageA(hwnd_, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(quellor::text::VisibleLine(text).c_str()));
    }
    std::string shownText() const override { return WindowText(hwnd_); }
    // The system's face colour, as every status bar has.
    void setColor(std::uint32_t) override {}
};

// ---- the progress bar -------------------------------------------------------------------------

class Win32ProgressBar final : public Win32Peer<backend::ProgressBarPeer> {
public:
    explicit Win32ProgressBar(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create(PROGRESS_CLASSA, 0, 0);
    }
    void setRange(int minimum, int maximum) override { SendMessageA(hwnd_, PBM_SETRANGE32, minimum, maximum); }
    void setPosition(int position) override { SendMessageA(hwnd_, PBM_SETPOS, position, 0); }
    int position() const override { return static_cast<int>(SendMessageA(hwnd_, PBM_GETPOS, 0, 0)); }
    void setColor(std::uint32_t) override {}
};

}  // namespace

std::unique_ptr<backend::CheckBoxPeer> FormWindow::createCheckBox() { return std::make_unique<Win32CheckBox>(*this); }
std::unique_ptr<backend::LabelPeer> FormWindow::createLabel() { return std::make_unique<Win32Label>(*this); }
std::unique_ptr<backend::StatusBarPeer> FormWindow::createStatusBar() {
    return std::make_unique<Win32StatusBar>(*this);
}
std::unique_ptr<backend::ProgressBarPeer> FormWindow::createProgressBar() {
    return std::make_unique<Win32ProgressBar>(*this);
}

std::unique_ptr<backend::ButtonPeer> FormWindow::createButton(bool bitBtn) {
    return std::make_unique<Win32Button>(*this, bitBtn);
}
std::unique_ptr<backend::EditPeer> FormWindow::createEdit() { return std::make_unique<Win32Edit>(*this); }
std::unique_ptr<backend::MemoPeer> FormWindow::createMemo() { return std::make_unique<Win32Memo>(*this); }

}  // namespace vcl::win32
