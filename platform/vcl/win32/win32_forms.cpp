// The forms' top-level window, the message loop and the wake window.
#include "platform/vcl/win32/win32_internal.h"

#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstring>

namespace vcl::win32 {
namespace {

const char kFormClassName[] = "QuellorForm";
// Control ids start above IDOK and IDCANCEL, which the dialog keys send.
constexpr int kFirstControlId = 100;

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

}  // namespace

HWND FormWindow::loopWindow = nullptr;

bool FormWindow::RegisterWindowClass(std::string& problem) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &FormWindow::windowProc;
    windowClass.hInstance = Instance();
    // The program's icon resource; the system's application icon where it has none.
    windowClass.hIcon = LoadIconA(Instance(), "MAINICON");
    if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kFormClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        problem = "Cannot register the window class (code " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

FormWindow::FormWindow() : nextId_(kFirstControlId) {
    hwnd_ = CreateWindowExA(0, kFormClassName, "", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, Instance(), this);
    background_.set(GetSysColor(COLOR_BTNFACE));
}

FormWindow::~FormWindow() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void FormWindow::setColor(std::uint32_t rgb) {
    background_.set(rgb);
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// The outer size is the client size plus the designed frame, whatever frame this
// system draws: a 577 x 313 client designed in a 585 x 341 window gets a 585 x 341
// window, and the anchors then fit the controls to the client area the system leaves.
void FormWindow::setPlacement(const backend::Placement& p) {
    SetWindowPos(hwnd_, nullptr, p.left, p.top, p.clientWidth + p.designedFrameWidth,
                 p.clientHeight + p.designedFrameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::pair<int, int> FormWindow::clientSize() const {
    RECT rect{};
    GetClientRect(hwnd_, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void FormWindow::setTabOrder(const std::vector<backend::ControlPeer*>& order) {
    // The dialog keys walk the children in z-order: put them in the given order.
    HWND previous = HWND_TOP;
    for (backend::ControlPeer* peer : order) {
        auto* control = dynamic_cast<Win32Control*>(peer);
        if (control == nullptr) continue;
        SetWindowPos(control->hwnd(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control->hwnd();
    }
}

std::vector<const backend::ControlPeer*> FormWindow::focusOrder() const {
    std::vector<const backend::ControlPeer*> order;
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (const Win32Control* control = Win32Control::of(child)) {
            order.push_back(dynamic_cast<const backend::ControlPeer*>(control));
        }
    }
    return order;
}

void FormWindow::setOnDropFiles(std::function<void(const std::vector<std::string>&, int, int)> onDrop) {
    onDrop_ = std::move(onDrop);
    DragAcceptFiles(hwnd_, onDrop_ ? TRUE : FALSE);
}

// As the shell drops: a DROPFILES block of ANSI paths, each ended by a zero byte, the
// list by another, with the client point it landed at, which the window's WM_DROPFILES
// reads and frees.
void FormWindow::simulateDropFilesAt(const std::vector<std::string>& paths, int x, int y) {
    std::string list;
    for (const std::string& path : paths) {
        list += path;
        list += '\0';
    }
    list += '\0';
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
    if (block == nullptr) return;
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->pt = POINT{x, y};
    header->fNC = FALSE;
    header->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), list.data(), list.size());
    GlobalUnlock(block);
    SendMessageA(hwnd_, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

void FormWindow::show() {
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    if (HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE); first != nullptr) focusControl(first);
}

bool FormWindow::isControl(HWND hwnd) const {
    return hwnd != nullptr && hwnd != hwnd_ && IsWindow(hwnd) && IsChild(hwnd_, hwnd);
}

HWND FormWindow::focusedControl() const {
    const HWND focus = GetFocus();
    if (isControl(focus)) return focus;
    return isControl(keptFocus_) ? keptFocus_ : nullptr;
}

void FormWindow::focusControl(HWND control) {
    if (!isControl(control)) return;
    keptFocus_ = control;
    SetFocus(control);
}

void FormWindow::keepFocus() {
    if (const HWND focus = GetFocus(); isControl(focus)) keptFocus_ = focus;
}

void FormWindow::restoreFocus() {
    HWND target = keptFocus_;
    if (!isControl(target) || !IsWindowVisible(target) || !IsWindowEnabled(target)) {
        target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    }
    if (target != nullptr && target != hwnd_) SetFocus(target);
}

void FormWindow::close() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) SendMessageA(hwnd_, WM_CLOSE, 0, 0);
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
        case WM_ACTIVATE:
            // Not DefWindowProc's way, which gives the focus to the window itself.
            if (LOWORD(wParam) == WA_INACTIVE) keepFocus();
            else if (HIWORD(wParam) == 0) restoreFocus();  // not minimized
            return 0;
        case WM_SETFOCUS:
            // The window itself takes no keys: the focus goes on to its control.
            restoreFocus();
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) CallHook(onResize_, int{LOWORD(lParam)}, int{HIWORD(lParam)});
            return 0;
        case WM_COMMAND:
            // Notifications from our controls, and Enter and Escape (IDOK, IDCANCEL from
            // the dialog keys): the form's Default and Cancel buttons where it has them,
            // nothing otherwise; the window never closes on Escape.
            if (lParam != 0) {
                if (Win32Control* control = Win32Control::of(reinterpret_cast<HWND>(lParam))) {
                    control->command(HIWORD(wParam));
                }
            } else if (LOWORD(wParam) == IDOK) {
                if (onEnter_) onEnter_();
            } else if (LOWORD(wParam) == IDCANCEL) {
                if (onEscape_) onEscape_();
            }
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (Win32Control* control = Win32Control::of(header->hwndFrom)) return control->notify(*header);
            break;
        }
        case WM_DROPFILES: {
            auto drop = reinterpret_cast<HDROP>(wParam);
            std::vector<std::string> paths;
            const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                const UINT length = DragQueryFileA(drop, i, nullptr, 0);
                std::string path(length + 1, '\0');
                path.resize(DragQueryFileA(drop, i, path.data(), length + 1));
                paths.push_back(std::move(path));
            }
            // A child without WS_EX_ACCEPTFILES (a text field) passes its drops up here,
            // with the point in this window's client area.
            POINT at{};
            if (!DragQueryPoint(drop, &at)) at = POINT{};
            DragFinish(drop);
            if (onDrop_ && !paths.empty()) onDrop_(paths, static_cast<int>(at.x), static_cast<int>(at.y));
            return 0;
        }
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
            if (onClose_) onClose_();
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

namespace {

const char kWakeClassName[] = "QuellorWake";
constexpr UINT kWakeMessage = WM_APP + 1;
HWND wakeWindow = nullptr;
std::atomic<void (*)()> wakeRun{nullptr};

LRESULT CALLBACK wakeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        if (auto run = wakeRun.load()) run();
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

// A message-only window: messages posted to a window reach it from every message
// loop, a message box's or a file chooser's included, where a thread message would be
// lost.
bool CreateWakeWindow(std::string& problem) {
    if (wakeWindow != nullptr) return true;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &wakeProc;
    windowClass.hInstance = Instance();
    windowClass.lpszClassName = kWakeClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        problem = "Cannot register the wake window's class (code " + std::to_string(GetLastError()) + ")";
        return false;
    }
    wakeWindow = CreateWindowExA(0, kWakeClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), nullptr);
    if (wakeWindow == nullptr) {
        problem = "Cannot create the wake window (code " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

void PostWake(void (*run)()) {
    wakeRun.store(run);
    PostMessageA(wakeWindow, kWakeMessage, 0, 0);
}

}  // namespace vcl::win32

namespace vcl::backend {

void wakeMainThread(void (*run)()) { win32::PostWake(run); }


std::unique_ptr<FormPeer> createForm() { return std::make_unique<win32::FormWindow>(); }

void runMessageLoop(FormPeer& mainForm) {
    if (!mainForm.visible()) return;
    HWND window = static_cast<HWND>(mainForm.handle());
    HWND previousLoop = win32::FormWindow::loopWindow;
    win32::FormWindow::loopWindow = window;
    MSG msg{};
    while (IsWindow(window) && GetMessageA(&msg, nullptr, 0, 0) > 0) win32::dispatch(msg);
    win32::FormWindow::loopWindow = previousLoop;
}

void processMessages() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!win32::dispatch(msg)) {
            // Left for the message loop that runs the program.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
    }
}

}  // namespace vcl::backend
