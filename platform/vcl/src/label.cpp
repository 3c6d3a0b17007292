#include <vcl.h>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"

namespace vcl {

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

bool TLabel::ReadProperty(PropertyReader& p) {
    if (p.Name() != "Caption") return TControl::ReadProperty(p);
    SetCaption(p.Text());
    return true;
}

backend::LabelPeer* TLabel::labelPeer() const {
    return static_cast<backend::LabelPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TLabel::CreatePeer(backend::FormPeer& parent) {
    return parent.createLabel();
}

void TLabel::CaptionChanged() {
    labelPeer()->setCaption(Caption());
}

void TLabel::ApplyOwnPropertiesToPeer() {
    labelPeer()->setCaption(Caption());
}

}  // namespace vcl
