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

// Prepared: made durable before the file changes; the file may hold any mix of the
// bytes before and after the latest change. Complete: the change is on the medium.
// Undoing: made durable before undo puts bytes back; the file may hold any mix of all
// three. A record is written whole once, as prepared; complete and undoing are seals
// appended to it, the last intact one counting, so a seal lost to a power loss leaves a
// prepared record, which undo still understands.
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
    // The serial of the file system the file is on where it stays when the medium is
    // attached again as another device (fileops::fileSystemOf); 0: none (FAT and exFAT on
    // Linux, and every record before version 3).
    std::uint32_t fileSystem = 0;
    std::uint32_t bodyChecksum = 0;    // of the body as stored: what a seal is chained to
    bool legacy = false;               // a first-version record, found by the file's path
};

// The limits of a change, tied together so that every change that applies can be
// undone. A record keeps each byte a change overwrites three times, and the store loads
// a record of at most kMaxRecordSize bytes; so a change writes at most kMaxChangeBytes
// in all, and a record (with the file's earlier changes, their ranges' fields and the
// path) that would pass kMaxRecordSize less room for its seals is refused before the
// file's first byte changes.
inline constexpr std::uint64_t kMaxRecordSize = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxChangeBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kRecordSealRoom = std::uint64_t{1} << 16;
static_assert(3 * kMaxChangeBytes + kRecordSealRoom < kMaxRecordSize);

// The size of a record's body as encodeUndoRecord lays it out, for a path of
// `pathLength` bytes and ranges of these lengths.
std::uint64_t undoRecordBodySize(std::uint64_t pathLength, const std::vector<std::uint64_t>& rangeLengths);

// The record as stored: little-endian fields, a CRC-32 per range and one over the whole
// body (also left in record.bodyChecksum); its state is the body's: prepared, or undoing
// for a record written again before undo (complete is only ever a seal).
ByteVector encodeUndoRecord(UndoRecord& record);
// A seal to append to a record whose body has this checksum: the new state and the
// file's identity in it.
ByteVector encodeUndoSeal(std::uint32_t bodyChecksum, UndoState state, const FileIdentity& latest);
// Empty when the bytes hold a whole, intact record body; otherwise why not. Seals after
// it set the state and the latest identity; a last seal cut short or damaged (a power
// loss while it was appended) is passed over.
std::string decodeUndoRecord(std::span<const std::uint8_t> bytes, UndoRecord& record);

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// Whether a record's identity is the file's now: the same volume and index (a legacy
// record's index is compared as the first records took it).
inline constexpr std::uint64_t kLegacyIndexMask = (std::uint64_t{1} << 48) - 1;
bool sameFile(const FileIdentity& recorded, const FileIdentity& now, bool legacy = false);

// The record's file name, from the file's identity alone: one file has one record
// whatever name it is reached by. Digits and letters only, so it can never leave the
// folder or name a device.
std::string undoRecordName(const FileIdentity& identity);
// The name the first records had, from the file's absolute path: a readable part of its
// name and a hash of the whole path. Such a record is still found and used.
std::string legacyUndoRecordName(const std::string& absolutePath);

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
