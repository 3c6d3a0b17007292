#include <vcl.h>

#include <algorithm>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/internal_access.h"

namespace vcl {

TProgressBar::TProgressBar(TComponent* AOwner) : TControl(AOwner) {}

bool TProgressBar::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "Min") min_ = p.Integer();
    else if (name == "Max") max_ = p.Integer();
    else if (name == "Position") position_ = p.Integer();
    else return TControl::ReadProperty(p);
    if (max_ < min_) p.Fail("Invalid property value (Max is below Min)");
    return true;
}

backend::ProgressBarPeer* TProgressBar::barPeer() const {
    return static_cast<backend::ProgressBarPeer*>(InternalAccess::Peer(*this));
}

std::unique_ptr<backend::ControlPeer> TProgressBar::CreatePeer(backend::FormPeer& parent) {
    return parent.createProgressBar();
}

void TProgressBar::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    position_ = std::clamp(position_, min_, max_);
    if (barPeer() != nullptr) ApplyOwnPropertiesToPeer();
}

void TProgressBar::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    if (barPeer() != nullptr) barPeer()->setPosition(position_);
}

void TProgressBar::ApplyOwnPropertiesToPeer() {
    barPeer()->setRange(min_, max_);
    barPeer()->setPosition(std::clamp(position_, min_, max_));
}

}  // namespace vcl
