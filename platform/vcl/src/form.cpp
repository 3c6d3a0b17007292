#include <vcl.h>

#include <algorithm>
#include <cstdint>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/events.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"
#include "platform/vcl/src/layout.h"
#include "platform/vcl/src/resources.h"

namespace vcl {

TForm::TForm(TComponent* AOwner, const String& description, const PublishedTable& published)
    : TComponent(AOwner), published_(published) {
    if (!backend::connected()) throw Exception("No display is open: call Application->Initialize() first");
    screenPixelsPerInch_ = backend::screenPixelsPerInch();
    peer_ = backend::createForm();
    try {
        described_ = LoadFormDescription(*this, description, published_);
        // The window first, then each control on it with every property it was given.
        peer_->setCaption(caption_);
        peer_->setColor(ColorToRGB(color_));
        const auto [m, d] = Scale();
        peer_->setPlacement({left_, top_, MulDiv(ClientWidth(), m, d), MulDiv(ClientHeight(), m, d),
                             MulDiv(kDesignFrameWidth, screenPixelsPerInch_, 96),
                             MulDiv(kDesignFrameHeight, screenPixelsPerInch_, 96)});
        if (const auto* icon = FindEmbeddedResource("MAINICON")) peer_->setIcon(*icon);
        for (const auto& [name, component] : described_) {
            if (auto* control = dynamic_cast<TControl*>(component)) control->SetParent(this);
        }
        applyTabOrder();
        if (!activeControlName_.empty()) {
            activeControl_ = dynamic_cast<TControl*>(FindComponent(activeControlName_));
            if (activeControl_ == nullptr) {
                throw EReadError("Error reading " + Name() + ".ActiveControl: " + activeControlName_ + " is no control of the form");
            }
        }
    } catch (...) {
        // The controls' peers live in the window's peer: they go first.
        DestroyComponents();
        throw;
    }
    peer_->setOnResize([this](int, int) {
        Dispatch([this] {
            Realign();
            if (OnResize) OnResize(this);
        });
    });
    peer_->setOnDialogKeys([this] { return pressDialogButton(true); }, [this] { return pressDialogButton(false); });
    peer_->setOnClose([this] {
        if (OnClose) Dispatch([this] { OnClose(this); });
    });
    // A path field takes a file dropped onto it on every form.
    const std::vector<TControl*> all = controls();
    if (std::any_of(all.begin(), all.end(), [](TControl* c) { return dynamic_cast<TEdit*>(c) != nullptr; })) {
        peer_->setOnDropFiles([this](const std::vector<std::string>& paths, int x, int y) { dropFiles(paths, x, y); });
    }
}

TForm::~TForm() {
    InternalAccess::Forget(*Application, *this);
    DestroyComponents();
}

bool TForm::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "Left") left_ = p.Integer();
    else if (name == "Top") top_ = p.Integer();
    else if (name == "Width") width_ = p.Integer();
    else if (name == "Height") height_ = p.Integer();
    else if (name == "ClientWidth") width_ = p.Integer() + kDesignFrameWidth;
    else if (name == "ClientHeight") height_ = p.Integer() + kDesignFrameHeight;
    else if (name == "Caption") caption_ = p.Text();
    else if (name == "Color") color_ = p.Color();
    else if (name == "PixelsPerInch") {
        pixelsPerInch_ = p.Integer();
        if (pixelsPerInch_ <= 0) p.Fail("Invalid property value (must be positive)");
    }
    // Read for their value's sake, without effect: our scaling needs only PixelsPerInch.
    else if (name == "TextHeight") p.Integer();
    else if (name == "OldCreateOrder") p.Boolean();
    else if (name.rfind("Font.", 0) == 0) return p.Font(font_);
    else if (name == "OnClose") OnClose = p.Handler();
    else if (name == "ActiveControl") activeControlName_ = p.Identifier();
    else return TComponent::ReadProperty(p);
    return true;
}

void TForm::BindPublishedFields() {
    for (const PublishedField& field : published_.fields) {
        const auto found = std::find_if(described_.begin(), described_.end(),
                                        [&](const auto& entry) { return entry.first == field.name; });
        if (found == described_.end()) {
            throw EReadError(String("Field ") + published_.className + "." + field.name +
                             " has no component in the form description");
        }
        if (!field.bind(*this, found->second)) {
            throw EReadError(String("Field ") + published_.className + "." + field.name + " is a " + field.className +
                             "; the form description makes it something else");
        }
    }
}

int TForm::ClientWidth() const { return std::max(0, width_ - kDesignFrameWidth); }
int TForm::ClientHeight() const { return std::max(0, height_ - kDesignFrameHeight); }

void TForm::SetCaption(const String& caption) {
    caption_ = caption;
    peer_->setCaption(caption_);
}

void TForm::SetColor(TColor color) {
    color_ = color;
    peer_->setColor(ColorToRGB(color_));
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    for (TControl* control : controls()) {
        if (control->ParentFont()) InternalAccess::ApplyToPeer(*control);
    }
}

void TForm::Show() {
    peer_->show();
    if (activeControl_ != nullptr && activeControl_->Enabled()) activeControl_->SetFocus();
}
void TForm::Close() { peer_->close(); }
bool TForm::Visible() const { return peer_->visible(); }
void* TForm::Handle() const { return peer_->handle(); }

std::pair<int, int> TForm::CurrentClientSize() const {
    const auto [m, d] = Scale();
    const auto [width, height] = peer_->clientSize();
    return {MulDiv(width, d, m), MulDiv(height, d, m)};
}

void TForm::SetCurrentClientSize(int clientWidth, int clientHeight) {
    const auto [m, d] = Scale();
    const int width = MulDiv(std::max(clientWidth, 1), m, d), height = MulDiv(std::max(clientHeight, 1), m, d);
    backend::Placement placement{left_, top_, width, height, MulDiv(kDesignFrameWidth, screenPixelsPerInch_, 96),
                                 MulDiv(kDesignFrameHeight, screenPixelsPerInch_, 96)};
    peer_->setPlacement(placement);
    // A system whose frame differs from the designed one leaves another client area
    // (Wine's is a pixel taller): asked again for the difference, so that a size kept
    // and restored stays the size it was.
    const auto [gotWidth, gotHeight] = peer_->clientSize();
    if (gotWidth != width || gotHeight != height) {
        placement.clientWidth += width - gotWidth;
        placement.clientHeight += height - gotHeight;
        peer_->setPlacement(placement);
    }
}

void TForm::AcceptDroppedFiles() {
    takesDrops_ = true;
    peer_->setOnDropFiles([this](const std::vector<std::string>& paths, int x, int y) { dropFiles(paths, x, y); });
}

void TForm::dropFiles(const std::vector<std::string>& paths, int x, int y) {
    for (TControl* control : controls()) {
        auto* edit = dynamic_cast<TEdit*>(control);
        backend::ControlPeer* peer = edit != nullptr ? InternalAccess::Peer(*edit) : nullptr;
        if (peer == nullptr || !edit->Enabled()) continue;
        const backend::Bounds b = peer->actualBounds();
        if (x < b.left || y < b.top || x >= b.left + b.width || y >= b.top + b.height) continue;
        Dispatch([edit, &paths] { edit->DropFiles(paths); });
        return;
    }
    if (takesDrops_ && OnDropFiles) Dispatch([this, &paths] { OnDropFiles(this, paths); });
}

bool TForm::pressDialogButton(bool enter) {
    for (TControl* control : controls()) {
        auto* button = dynamic_cast<TButton*>(control);
        if (button == nullptr || !button->Enabled() || !(enter ? button->Default() : button->Cancel())) continue;
        button->Press();
        return true;
    }
    return false;
}

void TForm::CallHandler(const PublishedHandler& handler, TObject* sender) {
    handler.call(*this, sender);
}

std::vector<TControl*> TForm::controls() const {
    std::vector<TControl*> out;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i)); control != nullptr && control->Parent() == this) {
            out.push_back(control);
        }
    }
    return out;
}

std::vector<TControl*> TForm::TabOrderList() const {
    std::vector<TControl*> out = controls();
    // Controls without a tab order keep their creation order, after the numbered ones.
    std::stable_sort(out.begin(), out.end(), [](const TControl* a, const TControl* b) {
        const auto key = [](const TControl* c) { return c->TabOrder() < 0 ? INT32_MAX : c->TabOrder(); };
        return key(a) < key(b);
    });
    return out;
}

void TForm::applyTabOrder() {
    std::vector<backend::ControlPeer*> peers;
    for (TControl* control : TabOrderList()) {
        if (auto* peer = InternalAccess::Peer(*control)) peers.push_back(peer);
    }
    peer_->setTabOrder(peers);
}

void TForm::placeControl(TControl& control) {
    backend::ControlPeer* peer = InternalAccess::Peer(control);
    if (peer == nullptr) return;
    const auto [m, d] = Scale();
    const TBounds& b = control.BoundsRect();
    const TBounds scaled{MulDiv(b.Left, m, d), MulDiv(b.Top, m, d), MulDiv(b.Width, m, d), MulDiv(b.Height, m, d)};
    const std::pair<int, int> designed{MulDiv(ClientWidth(), m, d), MulDiv(ClientHeight(), m, d)};
    const TBounds placed = AnchoredBounds(scaled, control.Anchors(), designed, peer_->clientSize());
    peer->setBounds({placed.Left, placed.Top, placed.Width, placed.Height});
}

void TForm::Realign() {
    for (TControl* control : controls()) placeControl(*control);
}

}  // namespace vcl
