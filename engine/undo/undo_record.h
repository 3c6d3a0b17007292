#ifndef QUELLOR_ENGINE_UNDO_UNDO_RECORD_H
#define QUELLOR_ENGINE_UNDO_UNDO_RECORD_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/files/file_ops.h"
#include "engine/undo/change_plan.h"

namespace quellor {

using ByteVector = std::vector<std::uint8_t>;

// Prepared: written before the file changes; the file may hold any mix of the bytes
// before and after the latest change. Complete: the change is on the medium. Undoing:
// written before undo puts bytes back; the file may hold any mix of all three.
enum class UndoState : std::uint32_t { Prepared = 1, Complete = 2, Undoing = 3 };

// One run of the file's bytes that a recorded change touched, below the original length.
struct UndoRange {
    std::uint64_t offset = 0;
    ByteVector original;  // before the first recorded change
    ByteVector before;    // before the latest change
    ByteVector after;     // after the latest change
};

// Everything needed to put a file back as it was before the first of its recorded
// changes: one record per file, accumulating (the oldest bytes of each range win).
struct UndoRecord {
    UndoState state = UndoState::Prepared;
    std::string path;                  // the file's absolute path, as the system resolved it
    std::uint64_t originalLength = 0;  // before the first change
    std::uint64_t lengthBefore = 0;    // before the latest change
    std::uint64_t lengthAfter = 0;     // after the latest change
    FileIdentity first;                // before the first change
    FileIdentity latest;               // Prepared: before the latest change; otherwise after it
    std::vector<UndoRange> ranges;     // by offset, disjoint, each ending at or below originalLength
};

// The record as stored: little-endian fields, a CRC-32 per range and one over the whole.
ByteVector encodeUndoRecord(const UndoRecord& record);
// Empty when the bytes are a whole, intact record of this version; otherwise why not.
std::string decodeUndoRecord(std::span<const std::uint8_t> bytes, UndoRecord& record);

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// The record's file name for a file's absolute path: a readable part from its name
// (letters, digits, '-' and '_' only, so the path can never leave the folder or name a
// device) and a hash of the whole path.
std::string undoRecordName(const std::string& absolutePath);

// Runs [offset, end) of the plan's writes, cut off at `limit`, together with the given
// ranges' runs, sorted and merged where they touch.
struct ByteRun {
    std::uint64_t offset;
    std::uint64_t end;
};
std::vector<ByteRun> mergedRuns(const ChangePlan& plan, std::uint64_t limit, const std::vector<UndoRange>& ranges);

// `bytes` (starting at `at`) as the plan's writes leave them.
void overlayWrites(const ChangePlan& plan, std::uint64_t at, ByteVector& bytes);

}  // namespace quellor

#endif
