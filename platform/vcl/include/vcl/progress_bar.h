// A bar that fills as work goes on.
#ifndef QUELLOR_VCL_PROGRESS_BAR_H
#define QUELLOR_VCL_PROGRESS_BAR_H

#include <vcl/controls.h>

namespace vcl {

namespace backend {
class ProgressBarPeer;
}  // namespace backend

class TProgressBar : public TControl {
public:
    explicit TProgressBar(TComponent* AOwner);
    String ClassName() const override { return "TProgressBar"; }
    bool ReadProperty(PropertyReader& property) override;

    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    // Kept within Min and Max.
    int Position() const { return position_; }
    void SetPosition(int position);

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    backend::ProgressBarPeer* barPeer() const;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

}  // namespace vcl

#endif
