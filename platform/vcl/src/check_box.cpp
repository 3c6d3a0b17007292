#include <vcl.h>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"

namespace vcl {

TCheckBox::TCheckBox(TComponent* AOwner) : TControl(AOwner) {}

bool TCheckBox::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "Caption") SetCaption(p.Text());
    else if (name == "Checked") checked_ = p.Boolean();
    else return TControl::ReadProperty(p);
    return true;
}

backend::CheckBoxPeer* TCheckBox::checkBoxPeer() const {
    return static_cast<backend::CheckBoxPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TCheckBox::CreatePeer(backend::FormPeer& parent) {
    return parent.createCheckBox();
}

bool TCheckBox::Checked() const {
    return checkBoxPeer() != nullptr ? checkBoxPeer()->checked() : checked_;
}

void TCheckBox::SetChecked(bool checked) {
    checked_ = checked;
    if (checkBoxPeer() != nullptr) checkBoxPeer()->setChecked(checked);
}

void TCheckBox::CaptionChanged() {
    checkBoxPeer()->setCaption(Caption());
}

void TCheckBox::ApplyOwnPropertiesToPeer() {
    checkBoxPeer()->setCaption(Caption());
    checkBoxPeer()->setChecked(checked_);
    checkBoxPeer()->setOnClick([this] { Click(); });
}

}  // namespace vcl
