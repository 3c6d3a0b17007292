// A control the program paints itself, and the canvas it paints on.
#ifndef QUELLOR_VCL_PAINT_BOX_H
#define QUELLOR_VCL_PAINT_BOX_H

#include <utility>

#include <vcl/controls.h>
#include <vcl/graphics.h>

namespace vcl {

namespace backend {
class CanvasPeer;
class PaintBoxPeer;
}  // namespace backend

// A rectangle in a canvas's pixels: Left and Top inclusive, Right and Bottom not.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Drawing in pixels of the control's face, valid during its OnPaint only. Text is
// drawn in Font, scaled as the control's own font is, and shown as one line.
class TCanvas {
public:
    explicit TCanvas(backend::CanvasPeer& peer, std::pair<int, int> scale) : peer_(peer), scale_(scale) {}
    void FillRect(const TRect& rect, TColor color);
    void FrameRect(const TRect& rect, TColor color);
    void Line(int x0, int y0, int x1, int y1, TColor color);
    void SetFont(const TFont& font);
    int TextWidth(const String& text);
    int TextHeight(const String& text);
    void TextOut(int x, int y, const String& text, TColor color);
    // Designed pixels (at the form's PixelsPerInch) in the canvas's pixels.
    int Scaled(int designed) const;

private:
    backend::CanvasPeer& peer_;
    std::pair<int, int> scale_;
};

// OnPaint runs whenever the face must be drawn; Canvas() is valid during it, and
// PaintWidth() and PaintHeight() are the face's size in pixels.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    ~TPaintBox() override;
    String ClassName() const override { return "TPaintBox"; }
    bool ReadProperty(PropertyReader& property) override;

    TCanvas& Canvas();
    int PaintWidth() const { return paintWidth_; }
    int PaintHeight() const { return paintHeight_; }
    // Asks for the face to be drawn again soon.
    void Invalidate();

    TNotifyEvent OnPaint;

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    backend::PaintBoxPeer* paintPeer() const;
    TCanvas* canvas_ = nullptr;
    int paintWidth_ = 0, paintHeight_ = 0;
};

}  // namespace vcl

#endif
