#ifndef QUELLOR_ENGINE_UNDO_CHANGE_PLAN_H
#define QUELLOR_ENGINE_UNDO_CHANGE_PLAN_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quellor {

// One run of bytes to write into a file, and what it means for the report.
struct PlannedWrite {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
    std::string field;     // what the bytes are, e.g. "strh[0].dwLength"
    std::string oldValue;  // the field's value before and after, as the report shows them
    std::string newValue;
    // The bytes the planner saw there (as many as `bytes`, as the earlier writes of the
    // plan leave them), or empty. When given, the plan is refused, with nothing changed,
    // if the file holds other bytes when applied: a file changed between planning and
    // applying is never patched blind.
    std::vector<std::uint8_t> expected;
};

// What a change does to a file: writes applied in order (a later write over an earlier
// one wins) and, optionally, a greater length. The file is grown to newLength before the
// writes (the grown bytes read as zero until written); a file never shrinks. Every write
// lies inside the file as it will be.
struct ChangePlan {
    std::vector<PlannedWrite> writes;
    std::optional<std::uint64_t> newLength;
    // The file's length when the plan was made from it. When given, a file of another
    // length is refused: bytes another program appended meanwhile are never written over.
    std::optional<std::uint64_t> plannedLength;
};

}  // namespace quellor

#endif
