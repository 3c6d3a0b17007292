// A file as a change plan would leave it, without writing it: the planner re-reads
// what it has planned so far, and checks the result, through this.
#ifndef QUELLOR_ENGINE_REPAIR_OVERLAY_SOURCE_H
#define QUELLOR_ENGINE_REPAIR_OVERLAY_SOURCE_H

#include "engine/avi/byte_source.h"
#include "engine/undo/change_plan.h"

namespace quellor::repair {

// The base's bytes, grown to the plan's new length (zeros), with the plan's writes laid
// over them in order. Both must outlive the source; the plan may grow meanwhile.
class OverlaySource final : public avi::ByteSource {
public:
    OverlaySource(avi::ByteSource& base, const ChangePlan& plan) : base_(base), plan_(plan) {}
    std::uint64_t size() const override;
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    // The base's part of each read in one batch of the base's, then the plan laid over.
    bool readMany(std::span<avi::ReadRequest> requests) override;
    DWORD error() const override { return base_.error(); }

private:
    // Zeros past the base's end and the plan's writes, over `want` bytes at offset of
    // which the first `fromBase` came from the base.
    void layOver(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t want, std::uint32_t fromBase) const;

    avi::ByteSource& base_;
    const ChangePlan& plan_;
};

}  // namespace quellor::repair

#endif
