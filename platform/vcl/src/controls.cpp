#include <vcl.h>

#include <algorithm>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/events.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"
#include "platform/vcl/src/layout.h"

namespace vcl {

// ---- TControl ----------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() = default;

bool TControl::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "Left") bounds_.Left = p.Integer();
    else if (name == "Top") bounds_.Top = p.Integer();
    else if (name == "Width") bounds_.Width = std::max(0, p.Integer());
    else if (name == "Height") bounds_.Height = std::max(0, p.Integer());
    else if (name == "Anchors")
        anchors_ = p.SetOf<TAnchorKind>({{"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight}, {"akBottom", akBottom}});
    else if (name == "TabOrder") tabOrder_ = p.Integer();
    else if (name == "Enabled") enabled_ = p.Boolean();
    else if (name == "Color") color_ = p.Color();
    else if (name == "ParentFont") {
        const bool follows = p.Boolean();
        if (!follows && parentFont_) font_ = p.FormFont();
        parentFont_ = follows;
    } else if (name.rfind("Font.", 0) == 0) {
        // The first font property takes the form's font as the starting point.
        if (parentFont_) font_ = p.FormFont();
        parentFont_ = false;
        return p.Font(font_);
    } else if (name == "OnClick") OnClick = p.Handler();
    else return TComponent::ReadProperty(p);
    return true;
}

void TControl::SetParent(TForm* parent) {
    if (parent == parent_) return;
    peer_.reset();
    parent_ = parent;
    if (parent_ != nullptr && InternalAccess::Peer(*parent_) != nullptr) {
        peer_ = CreatePeer(*InternalAccess::Peer(*parent_));
        applyToPeer();
    }
}

void TControl::SetLeft(int v) { SetBounds(v, bounds_.Top, bounds_.Width, bounds_.Height); }
void TControl::SetTop(int v) { SetBounds(bounds_.Left, v, bounds_.Width, bounds_.Height); }
void TControl::SetWidth(int v) { SetBounds(bounds_.Left, bounds_.Top, v, bounds_.Height); }
void TControl::SetHeight(int v) { SetBounds(bounds_.Left, bounds_.Top, bounds_.Width, v); }

void TControl::SetBounds(int left, int top, int width, int height) {
    bounds_ = {left, top, std::max(0, width), std::max(0, height)};
    if (peer_ && parent_ != nullptr) InternalAccess::Place(*parent_, *this);
}

void TControl::SetAnchors(TAnchors anchors) {
    anchors_ = anchors;
    if (peer_ && parent_ != nullptr) InternalAccess::Place(*parent_, *this);
}

void TControl::SetCaption(const String& caption) {
    caption_ = caption;
    if (auto* button = dynamic_cast<backend::ButtonPeer*>(peer_.get())) button->setCaption(caption_);
    if (peer_) CaptionChanged();
}

void TControl::SetColor(TColor color) {
    color_ = color;
    if (peer_) peer_->setColor(ColorToRGB(color_));
}

const TFont& TControl::Font() const {
    return parentFont_ && parent_ != nullptr ? parent_->Font() : font_;
}

void TControl::SetFont(const TFont& font) {
    font_ = font;
    parentFont_ = false;
    if (peer_ && parent_ != nullptr) peer_->setFont(ToFontSpec(Font(), parent_->Scale()));
}

void TControl::SetParentFont(bool parentFont) {
    if (!parentFont && parentFont_ && parent_ != nullptr) font_ = parent_->Font();
    parentFont_ = parentFont;
    if (peer_ && parent_ != nullptr) peer_->setFont(ToFontSpec(Font(), parent_->Scale()));
}

void TControl::SetTabOrder(int order) {
    tabOrder_ = order;
    if (peer_ && parent_ != nullptr) InternalAccess::ApplyTabOrder(*parent_);
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (peer_) peer_->setEnabled(enabled_);
}

void TControl::SetFocus() {
    if (peer_) peer_->setFocus();
}

bool TControl::Focused() const {
    return peer_ && peer_->focused();
}

void TControl::applyToPeer() {
    if (!peer_ || parent_ == nullptr) return;
    InternalAccess::Place(*parent_, *this);
    peer_->setFont(ToFontSpec(Font(), parent_->Scale()));
    peer_->setColor(ColorToRGB(color_));
    // Only a disabled control says so: the main window's controls are all enabled.
    if (!enabled_) peer_->setEnabled(false);
    if (auto* button = dynamic_cast<backend::ButtonPeer*>(peer_.get())) {
        button->setCaption(caption_);
        button->setOnClick([this] { Click(); });
    }
    ApplyOwnPropertiesToPeer();
}

void TControl::Click() {
    if (OnClick) Dispatch([this] { OnClick(this); });
}

// ---- Buttons -----------------------------------------------------------------------

TButton::TButton(TComponent* AOwner) : TControl(AOwner) {}

bool TButton::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "Caption") SetCaption(p.Text());
    else if (name == "Default") default_ = p.Boolean();
    else if (name == "Cancel") cancel_ = p.Boolean();
    else return TControl::ReadProperty(p);
    return true;
}

void TButton::Press() {
    if (Enabled()) Click();
}

std::unique_ptr<backend::ControlPeer> TButton::CreatePeer(backend::FormPeer& parent) {
    return parent.createButton(IsBitBtn());
}

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner) {}

// ---- TEdit -------------------------------------------------------------------------

namespace {
TBorderStyle readBorderStyle(PropertyReader& p) {
    return p.Enumeration<TBorderStyle>({{"bsNone", bsNone}, {"bsSingle", bsSingle}});
}
}  // namespace

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) {
    SetColor(clWindow);
}

bool TEdit::ReadProperty(PropertyReader& p) {
    if (p.Name() == "BorderStyle") borderStyle_ = readBorderStyle(p);
    else if (p.Name() == "Text") text_ = p.Text();
    else return TControl::ReadProperty(p);
    return true;
}

backend::EditPeer* TEdit::editPeer() const {
    return static_cast<backend::EditPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TEdit::CreatePeer(backend::FormPeer& parent) {
    return parent.createEdit();
}

void TEdit::DropFiles(const std::vector<String>& paths) {
    if (paths.empty()) return;
    if (OnDropFiles) {
        OnDropFiles(this, paths);
        return;
    }
    SetText(paths.front());
}

String TEdit::Text() const {
    return editPeer() != nullptr ? editPeer()->text() : text_;
}

void TEdit::SetText(const String& text) {
    text_ = text;
    if (editPeer() != nullptr) editPeer()->setText(text_);
}

void TEdit::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    if (editPeer() != nullptr) editPeer()->setBorderless(style == bsNone);
}

void TEdit::ApplyOwnPropertiesToPeer() {
    editPeer()->setBorderless(borderStyle_ == bsNone);
    editPeer()->setText(text_);
}

// ---- TMemo -------------------------------------------------------------------------

// The memo's lines: each added line goes to the view as it is added.
class TMemo::MemoLines final : public TStrings {
public:
    explicit MemoLines(TMemo& memo) : memo_(memo) {}

protected:
    void Added(int index) override {
        if (memo_.memoPeer() != nullptr) memo_.memoPeer()->appendLine(Strings(index));
    }
    void Cleared() override {
        if (memo_.memoPeer() != nullptr) memo_.memoPeer()->clear();
    }

private:
    TMemo& memo_;
};

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner), Lines(std::make_unique<MemoLines>(*this)) {
    SetColor(clWindow);
}

TMemo::~TMemo() = default;

bool TMemo::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "BorderStyle") borderStyle_ = readBorderStyle(p);
    else if (name == "ReadOnly") readOnly_ = p.Boolean();
    else if (name == "WordWrap") wordWrap_ = p.Boolean();
    else if (name == "MaxLength") maxLength_ = p.Integer();
    else if (name == "ScrollBars")
        scrollBars_ = p.Enumeration<TScrollStyle>(
            {{"ssNone", ssNone}, {"ssHorizontal", ssHorizontal}, {"ssVertical", ssVertical}, {"ssBoth", ssBoth}});
    else return TControl::ReadProperty(p);
    return true;
}

backend::MemoPeer* TMemo::memoPeer() const {
    return static_cast<backend::MemoPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TMemo::CreatePeer(backend::FormPeer& parent) {
    return parent.createMemo();
}

void TMemo::ScrollToTop() {
    if (memoPeer() != nullptr) memoPeer()->scrollToTop();
}

void TMemo::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    if (memoPeer() != nullptr) memoPeer()->setBorderless(style == bsNone);
}

void TMemo::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (memoPeer() != nullptr) memoPeer()->setReadOnly(readOnly);
}

void TMemo::SetScrollBars(TScrollStyle style) {
    scrollBars_ = style;
    if (memoPeer() != nullptr) {
        memoPeer()->setScrollBars(style == ssHorizontal || style == ssBoth, style == ssVertical || style == ssBoth);
        memoPeer()->setWordWrap(wordWrap_ && style != ssHorizontal && style != ssBoth);
    }
}

void TMemo::SetWordWrap(bool wordWrap) {
    wordWrap_ = wordWrap;
    SetScrollBars(scrollBars_);
}

void TMemo::ApplyOwnPropertiesToPeer() {
    memoPeer()->setBorderless(borderStyle_ == bsNone);
    memoPeer()->setReadOnly(readOnly_);
    SetScrollBars(scrollBars_);
    for (int i = 0; i < Lines->Count(); ++i) memoPeer()->appendLine(Lines->Strings(i));
}

}  // namespace vcl
