// The visible controls' base, buttons, the one-line text field and the multi-line
// view; the other controls have headers of their own.
//
// A control talks to its on-screen counterpart (its peer) only through the backend
// seam; the peer exists from SetParent on. Properties are plain accessors:
// `Edit1->Text()` reads, `Edit1->SetText(s)` writes.
#ifndef QUELLOR_VCL_CONTROLS_H
#define QUELLOR_VCL_CONTROLS_H

#include <functional>
#include <memory>
#include <vector>

#include <vcl/classes.h>
#include <vcl/graphics.h>
#include <vcl/system.h>

namespace vcl {

namespace backend {
class ControlPeer;
class EditPeer;
class FormPeer;
class MemoPeer;
}  // namespace backend

class InternalAccess;
class TForm;

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind>;

// A control's place in its parent's client area, in pixels.
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

enum TBorderStyle { bsNone, bsSingle };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Its bounds are the designed ones, in pixels at the form's PixelsPerInch; what the
// screen shows may be scaled and anchored.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    String ClassName() const override { return "TControl"; }
    bool ReadProperty(PropertyReader& property) override;

    // Puts the control on a form (creating its peer).
    void SetParent(TForm* parent);
    TForm* Parent() const { return parent_; }

    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width; }
    int Height() const { return bounds_.Height; }
    const TBounds& BoundsRect() const { return bounds_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);

    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);

    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // The parent's font while ParentFont is true.
    const TFont& Font() const;
    void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);

    // A disabled control takes no clicks and no keyboard focus.
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Gives the control the keyboard focus (once it is on a form).
    void SetFocus();
    bool Focused() const;

    TNotifyEvent OnClick;

protected:
    virtual std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) = 0;
    virtual void ApplyOwnPropertiesToPeer() {}
    // After SetCaption, for a control whose peer shows the caption.
    virtual void CaptionChanged() {}
    // Runs OnClick through vcl's event dispatch: an exception escaping the handler is
    // shown in a message box and the window stays open.
    void Click();

private:
    friend class InternalAccess;
    // Pushes every property to the peer (after SetParent, and when the form's font
    // changes).
    void applyToPeer();
    TBounds bounds_;
    TAnchors anchors_{akLeft, akTop};
    String caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    bool parentFont_ = true;
    int tabOrder_ = -1;
    bool enabled_ = true;
    TForm* parent_ = nullptr;
    std::unique_ptr<backend::ControlPeer> peer_;
};

// A caption's "&" marks the next letter as the button's access key (Alt and the
// letter); "&&" is a literal "&".
class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);
    String ClassName() const override { return "TButton"; }
    bool ReadProperty(PropertyReader& property) override;

    // Enter in the form clicks the enabled Default button; Escape the enabled Cancel one.
    bool Default() const { return default_; }
    void SetDefault(bool v) { default_ = v; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    // Clicks the button as the user would (nothing when it is disabled).
    void Press();

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    virtual bool IsBitBtn() const { return false; }

private:
    bool default_ = false;
    bool cancel_ = false;
};

// A button that may carry a picture; ours carry captions only.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);
    String ClassName() const override { return "TBitBtn"; }

protected:
    bool IsBitBtn() const override { return true; }
};

// A one-line text field. Files or folders dropped onto it are a path for it: the first
// becomes its text, unless OnDropFiles takes them.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* AOwner);
    String ClassName() const override { return "TEdit"; }
    bool ReadProperty(PropertyReader& property) override;

    // Files and folders dropped onto the field, as paths; when unset the first path
    // replaces the text.
    std::function<void(TObject* Sender, const std::vector<String>& paths)> OnDropFiles;
    // What a drop onto the field does (the form calls it for a drop that lands there).
    void DropFiles(const std::vector<String>& paths);

    // The text as the field holds it now (typed or set).
    String Text() const;
    void SetText(const String& text);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    backend::EditPeer* editPeer() const;
    String text_;
    TBorderStyle borderStyle_ = bsSingle;
};

// A multi-line text view; its lines are `Lines`.
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    String ClassName() const override { return "TMemo"; }
    bool ReadProperty(PropertyReader& property) override;

    // Add appends one line at the end and shows it.
    const std::unique_ptr<TStrings> Lines;
    // Shows the first line again.
    void ScrollToTop();

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    // No effect while a horizontal scroll bar is shown: the view scrolls instead.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    // 0: no limit of its own.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) { maxLength_ = maxLength; }

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    class MemoLines;
    backend::MemoPeer* memoPeer() const;
    TBorderStyle borderStyle_ = bsSingle;
    bool readOnly_ = false;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    int maxLength_ = 0;
};

}  // namespace vcl

#endif
