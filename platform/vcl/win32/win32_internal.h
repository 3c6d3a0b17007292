// What the parts of vcl's Win32 backend share: the form's window, the base of every
// control peer, and small helpers. Texts are the program's 8-bit strings in the ANSI
// code page, so every call is the ...A one.
#ifndef QUELLOR_VCL_WIN32_INTERNAL_H
#define QUELLOR_VCL_WIN32_INTERNAL_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/src/backend.h"

namespace vcl::win32 {

using backend::Bounds;
using backend::FontSpec;

HINSTANCE Instance();
std::string WindowText(HWND hwnd);
inline COLORREF ToColorRef(std::uint32_t rgb) { return static_cast<COLORREF>(rgb & 0x00FFFFFFu); }

// Runs a hook of the program from a window procedure. vcl's event dispatch has caught
// whatever the handler threw, so nothing unwinds through the system's frames.
template <class Hook, class... Args>
void CallHook(const Hook& hook, Args... args) {
    if (hook) hook(args...);
}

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
        brush_ = CreateSolidBrush(ToColorRef(rgb));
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

class FormWindow;

// What every control shares: its window, font and colours.
class Win32Control {
public:
    Win32Control(FormWindow& form, int id) : form_(form), id_(id) {}
    virtual ~Win32Control();
    Win32Control(const Win32Control&) = delete;
    Win32Control& operator=(const Win32Control&) = delete;

    HWND hwnd() const { return hwnd_; }
    int id() const { return id_; }

    void place(const Bounds& bounds);
    Bounds actual() const;
    void useFont(const FontSpec& font);
    void useColor(std::uint32_t rgb);

    // WM_CTLCOLOR...: the control's own text and background colours.
    HBRUSH paintColors(HDC dc);
    virtual void command(WORD /*code*/) {}
    virtual void draw(const DRAWITEMSTRUCT& /*item*/) {}
    // WM_NOTIFY from the control: what the form's window procedure returns.
    virtual LRESULT notify(const NMHDR& /*header*/) { return 0; }
    // The font the control was last given (null: the system's).
    HFONT font() const { return font_; }

    static Win32Control* of(HWND hwnd);

protected:
    // The focus in the form: where the keys go while it is active, and where they go
    // again once it is activated after another window (see FormWindow::focusedControl).
    void takeFocus();
    bool hasFocus() const;

    void create(const char* className, DWORD style, DWORD exStyle, const char* text = "");
    // Makes the window anew with styles that the control reads only when it is made,
    // keeping its place in the tab order, its text, bounds and font.
    void recreate(const char* className, DWORD style, DWORD exStyle);

    FormWindow& form_;
    HWND hwnd_ = nullptr;
    std::uint32_t textRgb_ = 0;

private:
    int id_;
    Bounds bounds_;
    HFONT font_ = nullptr;
    Brush background_;
};

// The overrides every control peer would otherwise repeat.
template <class Interface>
class Win32Peer : public Interface, public Win32Control {
public:
    using Win32Control::Win32Control;
    void setBounds(const Bounds& bounds) override { place(bounds); }
    Bounds actualBounds() const override { return actual(); }
    void setFont(const FontSpec& font) override { useFont(font); }
    void setColor(std::uint32_t rgb) override { useColor(rgb); }
    void setEnabled(bool enabled) override { EnableWindow(hwnd_, enabled ? TRUE : FALSE); }
    bool enabled() const override { return IsWindowEnabled(hwnd_) != FALSE; }
    void setFocus() override { takeFocus(); }
    bool focused() const override { return hasFocus(); }
};

// The font a FontSpec asks for; null when the system has none to give.
HFONT CreateFontFor(const FontSpec& font);

// A form's top-level window: one window class for every form, the controls its children.
class FormWindow final : public backend::FormPeer {
public:
    FormWindow();
    ~FormWindow() override;

    std::unique_ptr<backend::ButtonPeer> createButton(bool bitBtn) override;
    std::unique_ptr<backend::EditPeer> createEdit() override;
    std::unique_ptr<backend::MemoPeer> createMemo() override;
    std::unique_ptr<backend::CheckBoxPeer> createCheckBox() override;
    std::unique_ptr<backend::LabelPeer> createLabel() override;
    std::unique_ptr<backend::ListViewPeer> createListView() override;
    std::unique_ptr<backend::ProgressBarPeer> createProgressBar() override;
    std::unique_ptr<backend::StatusBarPeer> createStatusBar() override;
    std::unique_ptr<backend::PaintBoxPeer> createPaintBox() override;

    void setCaption(const std::string& caption) override { SetWindowTextA(hwnd_, caption.c_str()); }
    std::string caption() const override { return WindowText(hwnd_); }
    void setColor(std::uint32_t rgb) override;
    void setPlacement(const backend::Placement& placement) override;
    std::pair<int, int> clientSize() const override;
    void setOnResize(std::function<void(int, int)> onResize) override { onResize_ = std::move(onResize); }
    void setTabOrder(const std::vector<backend::ControlPeer*>& order) override;
    std::vector<const backend::ControlPeer*> focusOrder() const override;
    // The window class carries the program's MAINICON resource already.
    void setIcon(const std::vector<std::uint8_t>& /*icoFile*/) override {}
    void setOnDialogKeys(std::function<bool()> onEnter, std::function<bool()> onEscape) override {
        onEnter_ = std::move(onEnter);
        onEscape_ = std::move(onEscape);
    }
    void setOnDropFiles(std::function<void(const std::vector<std::string>&, int, int)> onDrop) override;
    void simulateDropFilesAt(const std::vector<std::string>& paths, int x, int y) override;
    void setOnClose(std::function<void()> onClose) override { onClose_ = std::move(onClose); }

    void show() override;
    void close() override;
    bool visible() const override { return hwnd_ != nullptr && IsWindow(hwnd_) && IsWindowVisible(hwnd_); }
    void* handle() const override { return hwnd_; }

    HWND hwnd() const { return hwnd_; }
    int nextControlId() { return nextId_++; }

    // The control the keys go to: the one with the focus while the window is active; the
    // one that gets it back when the window is active again while another window is
    // (null: none). Never the window itself, where a letter is a button's access key.
    HWND focusedControl() const;
    // Gives the focus to one of the window's controls, now if the window is active, and
    // when it is activated again otherwise.
    void focusControl(HWND control);

    // Registers the window class of every form; false with the reason when it cannot.
    static bool RegisterWindowClass(std::string& problem);
    // The window whose destruction ends the message loop that runs now.
    static HWND loopWindow;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    bool isControl(HWND hwnd) const;
    // As the dialog manager does: the control with the focus is kept when the window is
    // deactivated and given the focus back when it is activated (else the first in tab
    // order), so that the focus never stays with the window itself.
    void keepFocus();
    void restoreFocus();

    HWND hwnd_ = nullptr;
    HWND keptFocus_ = nullptr;
    Brush background_;
    std::function<void(int, int)> onResize_;
    std::function<bool()> onEnter_, onEscape_;
    std::function<void(const std::vector<std::string>&, int, int)> onDrop_;
    std::function<void()> onClose_;
    int nextId_;
};

// Registers the window classes vcl makes itself besides the form's (the painted box,
// the wake window); false with the reason when it cannot.
bool RegisterPaintBoxClass(std::string& problem);
bool CreateWakeWindow(std::string& problem);
// Posts to the wake window: `run` runs from the message loop of the window's thread.
void PostWake(void (*run)());

}  // namespace vcl::win32

#endif
