// Fuzzes the undo record's decoder: any bytes either decode to a record that, encoded
// again (its body, and a seal where it is complete), decodes to the same record, or are
// refused with a reason; memory never grows past the input's size. The trailing
// checksum is set right first, so that the fuzzer reaches the fields behind it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/undo/undo_record.h"
#include "tests/support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= 4) {
        const std::uint32_t crc = quellor::crc32(std::span<const std::uint8_t>(bytes).first(bytes.size() - 4));
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    quellor::UndoRecord record;
    const std::string why = quellor::decodeUndoRecord(bytes, record);
    if (!why.empty()) return 0;
    quellor::UndoRecord body = record;
    quellor::ByteVector again = quellor::encodeUndoRecord(body);
    if (record.state == quellor::UndoState::Complete) {
        const quellor::ByteVector seal = quellor::encodeUndoSeal(body.bodyChecksum, record.state, record.latest);
        again.insert(again.end(), seal.begin(), seal.end());
    }
    // A prepared body of this version (no seal counted) is written back as it was read;
    // one of an earlier version is written back in this one's layout. The version stands
    // right after the eight bytes of magic.
    const bool sameVersion = again.size() >= 12 && bytes.size() >= 12 &&
                             std::equal(again.begin() + 8, again.begin() + 12, bytes.begin() + 8);
    if (sameVersion && record.state == quellor::UndoState::Prepared) {
        FUZZ_CHECK(again.size() <= bytes.size() && std::equal(again.begin(), again.end(), bytes.begin()));
    }
    quellor::UndoRecord read;
    FUZZ_CHECK(quellor::decodeUndoRecord(again, read).empty());
    FUZZ_CHECK(read.state == record.state && read.path == record.path && read.originalLength == record.originalLength &&
               read.lengthBefore == record.lengthBefore && read.lengthAfter == record.lengthAfter &&
               read.latest.index == record.latest.index && read.latest.modified == record.latest.modified &&
               read.ranges.size() == record.ranges.size());
    std::uint64_t end = 0;
    for (const quellor::UndoRange& range : record.ranges) {
        FUZZ_CHECK(range.offset >= end && range.before.size() == range.original.size() && range.after.size() == range.original.size());
        end = range.offset + range.original.size();
        FUZZ_CHECK(end <= record.originalLength);
    }
    return 0;
}
