#include <vcl.h>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"

namespace vcl {

TStatusBar::TStatusBar(TComponent* AOwner) : TControl(AOwner) {}

bool TStatusBar::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "SimpleText") text_ = p.Text();
    else if (name == "SimplePanel") {
        // One panel of text is the one kind we show.
        if (!p.Boolean()) p.Fail("Invalid property value (only True is supported)");
    } else return TControl::ReadProperty(p);
    return true;
}

backend::StatusBarPeer* TStatusBar::statusPeer() const {
    return static_cast<backend::StatusBarPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TStatusBar::CreatePeer(backend::FormPeer& parent) {
    return parent.createStatusBar();
}

void TStatusBar::SetSimpleText(const String& text) {
    text_ = text;
    if (statusPeer() != nullptr) statusPeer()->setText(text_);
}

void TStatusBar::ApplyOwnPropertiesToPeer() {
    statusPeer()->setText(text_);
}

}  // namespace vcl
