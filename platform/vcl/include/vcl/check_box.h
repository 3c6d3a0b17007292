// A box the user ticks or clears, with its caption beside it.
#ifndef QUELLOR_VCL_CHECK_BOX_H
#define QUELLOR_VCL_CHECK_BOX_H

#include <vcl/controls.h>

namespace vcl {

namespace backend {
class CheckBoxPeer;
}  // namespace backend

// OnClick runs after the user changed the mark (not after SetChecked).
class TCheckBox : public TControl {
public:
    explicit TCheckBox(TComponent* AOwner);
    String ClassName() const override { return "TCheckBox"; }
    bool ReadProperty(PropertyReader& property) override;

    // The mark as the box shows it now.
    bool Checked() const;
    void SetChecked(bool checked);

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;
    void CaptionChanged() override;

private:
    backend::CheckBoxPeer* checkBoxPeer() const;
    bool checked_ = false;
};

}  // namespace vcl

#endif
