// A line of text on a form that the user reads but cannot change.
#ifndef QUELLOR_VCL_LABEL_H
#define QUELLOR_VCL_LABEL_H

#include <vcl/controls.h>

namespace vcl {

namespace backend {
class LabelPeer;
}  // namespace backend

// Its Caption is shown as one line: control bytes as caret marks.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);
    String ClassName() const override { return "TLabel"; }
    bool ReadProperty(PropertyReader& property) override;

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;
    void CaptionChanged() override;

private:
    backend::LabelPeer* labelPeer() const;
};

}  // namespace vcl

#endif
