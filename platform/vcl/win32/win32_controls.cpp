// The class library on native Windows controls: one top-level window class for the
// forms, BUTTON and EDIT controls for the rest, the common open dialog for the file
// chooser. Texts are the program's 8-bit strings in the ANSI code page, so every call
// here is the ...A one.
// The class library's header first: the system headers define some of its constant
// names (the character sets) as macros.
#include <vcl.h>

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "backend.h"

namespace vcl::backend {

namespace {

const char kFormClassName[] = "QuellorForm";
const char kPeerProperty[] = "QuellorPeer";
// Control ids start above IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 100;

bool isConnected = false;
HWND loopWindow = nullptr;

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

// A hook of the program, run from a window procedure: nothing may unwind through the
// system's frames, so whatever escapes is shown the way the class library shows it.
template <class Hook, class... Args>
void callHook(const Hook& hook, Args... args) {
    if (!hook) return;
    try {
        hook(args...);
    } catch (...) {
        if (vcl::Application != nullptr) vcl::Application->HandleException();
    }
}

COLORREF toColorRef(std::uint32_t rgb) { return static_cast<COLORREF>(rgb & 0x00FFFFFFu); }

// A solid brush that follows the colour it was last given.
class Brush {
public:
    Brush() = default;
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;
    ~Brush() { reset(); }
    void set(std::uint32_t rgb) {
        reset();
        rgb_ = rgb;
        brush_ = CreateSolidBrush(toColorRef(rgb));
    }
    HBRUSH get() const { return brush_; }
    std::uint32_t rgb() const { return rgb_; }
    bool valid() const { return brush_ != nullptr; }

private:
    void reset() {
        if (brush_ != nullptr) DeleteObject(brush_);
        brush_ = nullptr;
    }
    HBRUSH brush_ = nullptr;
    std::uint32_t rgb_ = 0;
};

// How a log line's bytes appear in the log view: the bytes as the ANSI code page shows
// them, each control byte (the zero byte among them) as a caret mark ("^@", "^A" ...
// "^?"), so that a line is always exactly one visual line and never cut short.
std::string visibleLine(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += '^';
            out += byte == 0x7F ? '?' : static_cast<char>(0x40 + byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string windowText(HWND hwnd) {
    const int length = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int copied = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

class FormWindow;

// What every control shares: its window, font and colours.
class Win32Control {
public:
    Win32Control(FormWindow& form, int id) : form_(form), id_(id) {}
    virtual ~Win32Control() {
        if (hwnd_ != nullptr && IsWindow(hwnd_)) {
            RemovePropA(hwnd_, kPeerProperty);
            DestroyWindow(hwnd_);
        }
        if (font_ != nullptr) DeleteObject(font_);
    }
    Win32Control(const Win32Control&) = delete;
    Win32Control& operator=(const Win32Control&) = delete;

    HWND hwnd() const { return hwnd_; }
    int id() const { return id_; }

    void place(const Bounds& bounds) {
        bounds_ = bounds;
        MoveWindow(hwnd_, bounds.left, bounds.top, bounds.width, bounds.height, TRUE);
    }
    Bounds actual() const;
    void useFont(const FontSpec& font) {
        HFONT created = CreateFontA(-font.pixelHeight, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic,
                                    font.underline, font.strikeOut, font.charset, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                    font.name.c_str());
        if (created == nullptr) return;  // the system font stays
        SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
        if (font_ != nullptr) DeleteObject(font_);
        font_ = created;
        textRgb_ = font.rgb;
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
    void useColor(std::uint32_t rgb) {
        background_.set(rgb);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }

    // WM_CTLCOLOR...: the control's own text and background colours.
    HBRUSH paintColors(HDC dc) {
        SetTextColor(dc, toColorRef(textRgb_));
        if (!background_.valid()) return nullptr;
        SetBkColor(dc, toColorRef(background_.rgb()));
        return background_.get();
    }
    virtual void command(WORD /*code*/) {}
    virtual void draw(const DRAWITEMSTRUCT& /*item*/) {}

    static Win32Control* of(HWND hwnd) {
        return hwnd == nullptr ? nullptr : static_cast<Win32Control*>(GetPropA(hwnd, kPeerProperty));
    }

protected:
    void create(const char* className, DWORD style, DWORD exStyle, const char* text = "");
    // Re-creates the window with other styles that the control only reads when it is
    // made, keeping its place in the tab order, its text, bounds and font.
    void recreate(const char* className, DWORD style, DWORD exStyle) {
        HWND old = hwnd_;
        const std::string text = windowText(old);
        HWND previous = GetWindow(old, GW_HWNDPREV);
        RemovePropA(old, kPeerProperty);
        hwnd_ = nullptr;
        create(className, style, exStyle, text.c_str());
        SetWindowPos(hwnd_, previous != nullptr ? previous : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        DestroyWindow(old);
        MoveWindow(hwnd_, bounds_.left, bounds_.top, bounds_.width, bounds_.height, TRUE);
        if (font_ != nullptr) SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }

    FormWindow& form_;
    HWND hwnd_ = nullptr;
    std::uint32_t textRgb_ = 0;

private:
    int id_;
    Bounds bounds_;
    HFONT font_ = nullptr;
    Brush background_;
};

// ---- the form -----------------------------------------------------------------------

class FormWindow final : public FormPeer {
public:
    FormWindow() {
        hwnd_ = CreateWindowExA(0, kFormClassName, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance(), this);
        background_.set(GetSysColor(COLOR_BTNFACE));
    }
    ~FormWindow() override {
        if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }

    std::unique_ptr<ButtonPeer> createButton(bool bitBtn) override;
    std::unique_ptr<EditPeer> createEdit() override;
    std::unique_ptr<MemoPeer> createMemo() override;

    void setCaption(const std::string& caption) override { SetWindowTextA(hwnd_, caption.c_str()); }
    void setColor(std::uint32_t rgb) override {
        background_.set(rgb);
        InvalidateRect(hwnd_, nullptr, TRUE);
    }
    // The designed outer size is the client size plus the frame the description was
    // drawn with (4-pixel borders, a 20-pixel caption at 96 dpi), so a 577 x 313 client
    // comes from a 585 x 341 window, whatever frame this system draws; the anchors then
    // fit the controls to the client area the system leaves.
    void setPlacement(int left, int top, int clientWidth, int clientHeight) override {
        const int ppi = screenPixelsPerInch();
        const int width = clientWidth + MulDiv(TForm::kDesignFrameWidth, ppi, 96);
        const int height = clientHeight + MulDiv(TForm::kDesignFrameHeight, ppi, 96);
        SetWindowPos(hwnd_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::pair<int, int> clientSize() const override {
        RECT rect{};
        GetClientRect(hwnd_, &rect);
        return {rect.right - rect.left, rect.bottom - rect.top};
    }
    void setOnResize(std::function<void(int, int)> onResize) override { onResize_ = std::move(onResize); }
    void setTabOrder(const std::vector<ControlPeer*>& order) override;
    // The window class carries the program's MAINICON resource already.
    void setIcon(const std::vector<std::uint8_t>& /*icoFile*/) override {}

    void show() override {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
        if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE); first != nullptr) SetFocus(first);
    }
    void close() override {
        if (hwnd_ != nullptr && IsWindow(hwnd_)) SendMessageA(hwnd_, WM_CLOSE, 0, 0);
    }
    bool visible() const override { return hwnd_ != nullptr && IsWindow(hwnd_) && IsWindowVisible(hwnd_); }
    void* handle() const override { return hwnd_; }

    HWND hwnd() const { return hwnd_; }
    int nextControlId() { return nextId_++; }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    Brush background_;
    std::function<void(int, int)> onResize_;
    int nextId_ = kFirstControlId;
};

void Win32Control::create(const char* className, DWORD style, DWORD exStyle, const char* text) {
    hwnd_ = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, form_.hwnd(),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), instance(), nullptr);
    SetPropA(hwnd_, kPeerProperty, this);
}

Bounds Win32Control::actual() const {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    MapWindowPoints(HWND_DESKTOP, form_.hwnd(), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

LRESULT CALLBACK FormWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT rect{};
            GetClientRect(hwnd_, &rect);
            FillRect(reinterpret_cast<HDC>(wParam), &rect, background_.get());
            return 1;
        }
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) callHook(onResize_, int{LOWORD(lParam)}, int{HIWORD(lParam)});
            return 0;
        case WM_COMMAND:
            // Only notifications from our controls: Escape and Enter (IDCANCEL, IDOK from
            // the dialog keys) do nothing, and the window never closes on Escape.
            if (lParam != 0) {
                if (Win32Control* control = Win32Control::of(reinterpret_cast<HWND>(lParam))) {
                    control->command(HIWORD(wParam));
                }
            }
            return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (Win32Control* control = Win32Control::of(item->hwndItem)) {
                control->draw(*item);
                return TRUE;
            }
            break;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:  // a read-only EDIT asks with this one
            if (Win32Control* control = Win32Control::of(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush = control->paintColors(reinterpret_cast<HDC>(wParam))) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(background_.get());
        case WM_CLOSE:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            if (hwnd_ == loopWindow) PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

void FormWindow::setTabOrder(const std::vector<ControlPeer*>& order) {
    // The dialog keys walk the children in z-order: put them in the given order.
    HWND previous = HWND_TOP;
    for (ControlPeer* peer : order) {
        auto* control = dynamic_cast<Win32Control*>(peer);
        if (control == nullptr) continue;
        SetWindowPos(control->hwnd(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control->hwnd();
    }
}

// ---- buttons --------------------------------------------------------------------------

// TButton is the system's push button. TBitBtn draws its own face so that its caption
// takes the font's colour, as the class library's picture buttons do.
class Win32Button final : public ButtonPeer, public Win32Control {
public:
    Win32Button(FormWindow& form, bool bitBtn) : Win32Control(form, form.nextControlId()), ownerDrawn_(bitBtn) {
        create("BUTTON", WS_TABSTOP | (bitBtn ? BS_OWNERDRAW : BS_PUSHBUTTON), 0);
    }

    void setBounds(const Bounds& bounds) override { place(bounds); }
    Bounds actualBounds() const override { return actual(); }
    void setFont(const FontSpec& font) override { useFont(font); }
    void setColor(std::uint32_t rgb) override { useColor(rgb); }

    void setCaption(const std::string& caption) override { SetWindowTextA(hwnd_, caption.c_str()); }
    std::string caption() const override { return windowText(hwnd_); }
    void setOnClick(std::function<void()> onClick) override { onClick_ = std::move(onClick); }
    void simulateClick() override { SendMessageA(hwnd_, BM_CLICK, 0, 0); }

    void command(WORD code) override {
        if (code == BN_CLICKED) callHook(onClick_);
    }

    void draw(const DRAWITEMSTRUCT& item) override {
        if (!ownerDrawn_) return;
        RECT face = item.rcItem;
        const bool pushed = (item.itemState & ODS_SELECTED) != 0;
        DrawFrameControl(item.hDC, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
        RECT text = item.rcItem;
        if (pushed) OffsetRect(&text, 1, 1);
        const std::string label = windowText(hwnd_);
        const int saved = SaveDC(item.hDC);
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, (item.itemState & ODS_DISABLED) != 0 ? GetSysColor(COLOR_GRAYTEXT)
                                                                     : toColorRef(textRgb_));
        if (auto font = reinterpret_cast<HFONT>(SendMessageA(hwnd_, WM_GETFONT, 0, 0))) SelectObject(item.hDC, font);
        DrawTextA(item.hDC, label.c_str(), static_cast<int>(label.size()), &text,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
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

class Win32Edit final : public EditPeer, public Win32Control {
public:
    explicit Win32Edit(FormWindow& form) : Win32Control(form, form.nextControlId()) {
        create("EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    }

    void setBounds(const Bounds& bounds) override { place(bounds); }
    Bounds actualBounds() const override { return actual(); }
    void setFont(const FontSpec& font) override { useFont(font); }
    void setColor(std::uint32_t rgb) override { useColor(rgb); }

    std::string text() const override { return windowText(hwnd_); }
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
// scrolls instead of wrapping, as the class library's memo does.
class Win32Memo final : public MemoPeer, public Win32Control {
public:
    explicit Win32Memo(FormWindow& form) : Win32Control(form, form.nextControlId()) {
        create("EDIT", style(), exStyle());
        limitless();
    }

    void setBounds(const Bounds& bounds) override { place(bounds); }
    Bounds actualBounds() const override { return actual(); }
    void setFont(const FontSpec& font) override { useFont(font); }
    void setColor(std::uint32_t rgb) override { useColor(rgb); }

    void appendLine(const std::string& bytes) override {
        const std::string shown = visibleLine(bytes);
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
    std::string shownText() const override {
        std::string text = windowText(hwnd_);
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

std::unique_ptr<ButtonPeer> FormWindow::createButton(bool bitBtn) { return std::make_unique<Win32Button>(*this, bitBtn); }
std::unique_ptr<EditPeer> FormWindow::createEdit() { return std::make_unique<Win32Edit>(*this); }
std::unique_ptr<MemoPeer> FormWindow::createMemo() { return std::make_unique<Win32Memo>(*this); }

// The keyboard: Tab and the arrow keys move between the controls as in a dialog.
bool dispatch(MSG& msg) {
    if (msg.message == WM_QUIT) return false;
    HWND top = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (top == nullptr || !IsDialogMessageA(top, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// "*.avi" or ".avi" as the dialog wants its default extension: without dot or star.
std::string bareExtension(const std::string& ext) {
    std::size_t start = 0;
    while (start < ext.size() && (ext[start] == '*' || ext[start] == '.')) ++start;
    return ext.substr(start);
}

}  // namespace

bool connect(std::string& problem) {
    if (isConnected) return true;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &FormWindow::windowProc;
    windowClass.hInstance = instance();
    // The program's icon resource; the system's application icon where it has none.
    windowClass.hIcon = LoadIconA(instance(), "MAINICON");
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kFormClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        problem = "Cannot register the window class (code " + std::to_string(GetLastError()) + ")";
        return false;
    }
    isConnected = true;
    return true;
}

bool connected() { return isConnected; }

std::string applicationTitle() {
    std::vector<char> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
        path.resize(path.size() * 2);
    }
    std::string name(path.data(), length);
    if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name.erase(0, slash + 1);
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

int screenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 96;
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi > 0 ? ppi : 96;
}

std::uint32_t systemColor(int index) { return static_cast<std::uint32_t>(GetSysColor(index)); }

std::unique_ptr<FormPeer> createForm() { return std::make_unique<FormWindow>(); }

void runMessageLoop(FormPeer& mainForm) {
    auto& form = static_cast<FormWindow&>(mainForm);
    if (!form.visible()) return;
    HWND previousLoop = loopWindow;
    loopWindow = form.hwnd();
    MSG msg{};
    while (form.hwnd() != nullptr && GetMessageA(&msg, nullptr, 0, 0) > 0) dispatch(msg);
    loopWindow = previousLoop;
}

void processMessages() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!dispatch(msg)) {
            // Left for the message loop that runs the program.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
    }
}

bool runOpenDialog(const OpenDialogRequest& request, std::string& fileName) {
    // "Description\0pattern\0...\0\0"
    std::string filter;
    for (const auto& [description, pattern] : request.filters) {
        filter += description;
        filter += '\0';
        filter += pattern;
        filter += '\0';
    }
    filter += '\0';
    std::vector<char> file(32768, '\0');
    std::copy_n(request.fileName.begin(), std::min(request.fileName.size(), file.size() - 1), file.begin());
    const std::string defaultExt = bareExtension(request.defaultExt);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(request.owner);
    dialog.lpstrFilter = request.filters.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(std::max(request.filterIndex, 1));
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = request.initialDir.empty() ? nullptr : request.initialDir.c_str();
    dialog.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    // The chooser shows no read-only box (the request has no way to return it) and can
    // be resized; a file that must exist implies a folder that must.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (request.fileMustExist) dialog.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    if (!GetOpenFileNameA(&dialog)) return false;
    fileName = file.data();
    return true;
}

}  // namespace vcl::backend
