// Fuzzes the undo record's decoder: any bytes either decode to a record that encodes
// back to exactly those bytes, or are refused with a reason; memory never grows past
// the input's size. The trailing checksum is set right first, so that the fuzzer
// reaches the fields behind it.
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
    FUZZ_CHECK(quellor::encodeUndoRecord(record) == bytes);
    std::uint64_t end = 0;
    for (const quellor::UndoRange& range : record.ranges) {
        FUZZ_CHECK(range.offset >= end && range.before.size() == range.original.size() && range.after.size() == range.original.size());
        end = range.offset + range.original.size();
        FUZZ_CHECK(end <= record.originalLength);
    }
    return 0;
}
