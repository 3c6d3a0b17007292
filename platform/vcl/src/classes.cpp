#include <vcl.h>

#include <algorithm>

namespace vcl {

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_ != nullptr) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents() {
    // Last created, first destroyed; each leaves our list before it goes.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        child->owner_ = nullptr;
        delete child;
    }
}

TComponent* TComponent::FindComponent(const String& name) const {
    for (TComponent* c : components_) {
        if (c->Name() == name) return c;
    }
    return nullptr;
}

bool TComponent::ReadProperty(PropertyReader& /*property*/) {
    return false;
}

int TStrings::Add(const String& S) {
    lines_.push_back(S);
    const int index = Count() - 1;
    Added(index);
    return index;
}

void TStrings::Clear() {
    lines_.clear();
    Cleared();
}

String TStrings::Text() const {
    String text;
    for (const String& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace vcl
