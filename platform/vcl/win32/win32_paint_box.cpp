// The painted box: a window class of our own whose WM_PAINT draws through the program's
// hook into a bitmap first, so the face never flickers while it is drawn again.
#include "platform/vcl/win32/win32_internal.h"

#include "platform/text/visible_line.h"

namespace vcl::win32 {
namespace {

const char kPaintBoxClassName[] = "QuellorPaintBox";

class GdiCanvas final : public backend::CanvasPeer {
public:
    explicit GdiCanvas(HDC dc) : dc_(dc) { SetBkMode(dc_, TRANSPARENT); }
    ~GdiCanvas() override {
        if (font_ != nullptr) {
            SelectObject(dc_, previousFont_);
            DeleteObject(font_);
        }
    }
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    void fillRect(const Bounds& r, std::uint32_t rgb) override {
        const RECT rect{r.left, r.top, r.left + r.width, r.top + r.height};
        HBRUSH brush = CreateSolidBrush(ToColorRef(rgb));
        FillRect(dc_, &rect, brush);
        DeleteObject(brush);
    }
    void frameRect(const Bounds& r, std::uint32_t rgb) override {
        const RECT rect{r.left, r.top, r.left + r.width, r.top + r.height};
        HBRUSH brush = CreateSolidBrush(ToColorRef(rgb));
        FrameRect(dc_, &rect, brush);
        DeleteObject(brush);
    }
    void line(int x0, int y0, int x1, int y1, std::uint32_t rgb) override {
        HPEN pen = CreatePen(PS_SOLID, 1, ToColorRef(rgb));
        HGDIOBJ old = SelectObject(dc_, pen);
        MoveToEx(dc_, x0, y0, nullptr);
        LineTo(dc_, x1, y1);
        SetPixel(dc_, x1, y1, ToColorRef(rgb));  // LineTo leaves the last point out
        SelectObject(dc_, old);
        DeleteObject(pen);
    }
    void setFont(const FontSpec& font) override {
        HFONT created = CreateFontFor(font);
        if (created == nullptr) return;
        HGDIOBJ old = SelectObject(dc_, created);
        if (font_ != nullptr) DeleteObject(font_);
        else previousFont_ = old;
        font_ = created;
    }
    std::pair<int, int> textExtent(const std::string& text) override {
        const std::string shown = quellor::text::VisibleLine(text);
        SIZE size{};
        GetTextExtentPoint32A(dc_, shown.c_str(), static_cast<int>(shown.size()), &size);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc_, &metrics);
        return {size.cx, metrics.tmHeight};
    }
    void textOut(int x, int y, const std::string& text, std::uint32_t rgb) override {
        const std::string shown = quellor::text::VisibleLine(text);
        SetTextColor(dc_, ToColorRef(rgb));
        TextOutA(dc_, x, y, shown.c_str(), static_cast<int>(shown.size()));
    }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ previousFont_ = nullptr;
};

class Win32PaintBox final : public Win32Peer<backend::PaintBoxPeer> {
public:
    explicit Win32PaintBox(FormWindow& form) : Win32Peer(form, form.nextControlId()) {
        create(kPaintBoxClassName, 0, 0);
    }
    void setOnPaint(std::function<void(backend::CanvasPeer&, int, int)> onPaint) override {
        onPaint_ = std::move(onPaint);
        invalidate();
    }
    void invalidate() override { InvalidateRect(hwnd_, nullptr, FALSE); }

    void paint() {
        PAINTSTRUCT ps{};
        HDC screen = BeginPaint(hwnd_, &ps);
        RECT client{};
        GetClientRect(hwnd_, &client);
        const int width = client.right, height = client.bottom;
        if (width > 0 && height > 0) {
            HDC memory = CreateCompatibleDC(screen);
            HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
            HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
            HBRUSH background = CreateSolidBrush(ToColorRef(backgroundRgb()));
            FillRect(memory, &client, background);
            DeleteObject(background);
            {
                GdiCanvas canvas(memory);
                if (onPaint_) onPaint_(canvas, width, height);
            }
            BitBlt(screen, 0, 0, width, height, memory, 0, 0, SRCCOPY);
            SelectObject(memory, oldBitmap);
            DeleteObject(bitmap);
            DeleteDC(memory);
        }
        EndPaint(hwnd_, &ps);
    }
    void setColor(std::uint32_t rgb) override {
        rgb_ = rgb;
        invalidate();
    }

private:
    std::uint32_t backgroundRgb() const { return rgb_; }
    std::function<void(backend::CanvasPeer&, int, int)> onPaint_;
    std::uint32_t rgb_ = 0xFFFFFF;
};

LRESULT CALLBACK paintBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel
        case WM_PAINT:
            if (auto* box = dynamic_cast<Win32PaintBox*>(Win32Control::of(hwnd))) {
                box->paint();
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

bool RegisterPaintBoxClass(std::string& problem) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &paintBoxProc;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kPaintBoxClassName;
    if (RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        problem = "Cannot register the painted box's window class (code " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

std::unique_ptr<backend::PaintBoxPeer> FormWindow::createPaintBox() { return std::make_unique<Win32PaintBox>(*this); }

}  // namespace vcl::win32
