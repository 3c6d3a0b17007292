// The line along a window's foot that says what is going on.
#ifndef QUELLOR_VCL_STATUS_BAR_H
#define QUELLOR_VCL_STATUS_BAR_H

#include <vcl/controls.h>

namespace vcl {

namespace backend {
class StatusBarPeer;
}  // namespace backend

// One panel of text (VCL's SimplePanel), shown as one line: control bytes as caret marks.
class TStatusBar : public TControl {
public:
    explicit TStatusBar(TComponent* AOwner);
    String ClassName() const override { return "TStatusBar"; }
    bool ReadProperty(PropertyReader& property) override;

    const String& SimpleText() const { return text_; }
    void SetSimpleText(const String& text);

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    backend::StatusBarPeer* statusPeer() const;
    String text_;
};

}  // namespace vcl

#endif
