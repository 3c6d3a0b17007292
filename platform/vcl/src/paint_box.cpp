#include <vcl.h>

#include <stdexcept>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/events.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"
#include "platform/vcl/src/layout.h"

namespace vcl {

namespace {
backend::Bounds toBounds(const TRect& r) {
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}
}  // namespace

void TCanvas::FillRect(const TRect& rect, TColor color) {
    if (rect.Width() > 0 && rect.Height() > 0) peer_.fillRect(toBounds(rect), ColorToRGB(color));
}

void TCanvas::FrameRect(const TRect& rect, TColor color) {
    if (rect.Width() > 0 && rect.Height() > 0) peer_.frameRect(toBounds(rect), ColorToRGB(color));
}

void TCanvas::Line(int x0, int y0, int x1, int y1, TColor color) {
    peer_.line(x0, y0, x1, y1, ColorToRGB(color));
}

void TCanvas::SetFont(const TFont& font) {
    peer_.setFont(ToFontSpec(font, scale_));
}

int TCanvas::TextWidth(const String& text) {
    return peer_.textExtent(text).first;
}

int TCanvas::TextHeight(const String& text) {
    return peer_.textExtent(text).second;
}

void TCanvas::TextOut(int x, int y, const String& text, TColor color) {
    peer_.textOut(x, y, text, ColorToRGB(color));
}

int TCanvas::Scaled(int designed) const {
    return MulDiv(designed, scale_.first, scale_.second);
}

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner) {}

TPaintBox::~TPaintBox() = default;

bool TPaintBox::ReadProperty(PropertyReader& p) {
    if (p.Name() != "OnPaint") return TControl::ReadProperty(p);
    OnPaint = p.Handler();
    return true;
}

backend::PaintBoxPeer* TPaintBox::paintPeer() const {
    return static_cast<backend::PaintBoxPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TPaintBox::CreatePeer(backend::FormPeer& parent) {
    return parent.createPaintBox();
}

TCanvas& TPaintBox::Canvas() {
    if (canvas_ == nullptr) throw Exception(Name() + ": its canvas is there only while it paints");
    return *canvas_;
}

void TPaintBox::Invalidate() {
    if (paintPeer() != nullptr) paintPeer()->invalidate();
}

void TPaintBox::ApplyOwnPropertiesToPeer() {
    paintPeer()->setOnPaint([this](backend::CanvasPeer& peer, int width, int height) {
        if (!OnPaint) return;
        TCanvas canvas(peer, Parent()->Scale());
        canvas.SetFont(Font());
        canvas_ = &canvas;
        paintWidth_ = width;
        paintHeight_ = height;
        Dispatch([this] { OnPaint(this); });
        canvas_ = nullptr;
    });
}

}  // namespace vcl
