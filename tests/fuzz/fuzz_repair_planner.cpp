// Fuzzes the repair planner with any bytes as a whole file. Whatever they are: no crash
// or hang; every write expects the file's own bytes and lies inside the file as planned,
// which never shrinks; applied, the plan leaves exactly the problems it said it leaves,
// no data chunk's payload changes, and (but among damaged data) a second plan changes
// nothing more.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/repair/repair_planner.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/test_support.h"

namespace {

namespace avi = quellor::avi;
namespace repair = quellor::repair;
using quellor::test::Bytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes original(data, data + size);
    avi::MemorySource source(original);
    const avi::AviFile before = avi::readAvi(source, "fuzz.avi");
    const repair::RepairPlan plan = repair::planRepair(source, "fuzz.avi");
    const quellor::ChangePlan& changes = plan.changes;
    if (plan.refused) FUZZ_CHECK(changes.writes.empty() && !changes.newLength);

    const std::uint64_t length = changes.newLength.value_or(size);
    FUZZ_CHECK(length >= size);
    // Growth is an index (idx1, or a standard index per stream at the end of the last
    // movi) and a chunk header at most: never more than the file's chunks need, and those
    // written back in place of lost ones, each in 8 bytes of damage at least. A joined
    // recording made a continuation adds a standard index per stream and movi list.
    std::uint64_t restored = 0;
    for (const avi::DamagedRange& range : before.damaged) {
        if (range.where == avi::DamagedRange::Where::Data) restored += range.length / 8;
    }
    const std::uint64_t joinedIndexes =
        before.joined.empty() ? 0
                              : 8 * (before.keptChunks + restored) + 32 * before.data.size() * before.movis.size();
    FUZZ_CHECK(length - size <= 16 * (before.keptChunks + restored + 2) + 16 + 32 * before.data.size() + joinedIndexes);
    Bytes repaired = original;
    repaired.resize(static_cast<std::size_t>(length));
    for (const quellor::PlannedWrite& write : changes.writes) {
        FUZZ_CHECK(write.offset <= length && write.bytes.size() <= length - write.offset);
        const std::uint64_t own =
            write.offset < size ? std::min<std::uint64_t>(write.bytes.size(), size - write.offset) : 0;
        FUZZ_CHECK(write.expected.size() == own);
        // As the plan's earlier writes leave the file.
        FUZZ_CHECK(std::equal(write.expected.begin(), write.expected.end(),
                         repaired.begin() + static_cast<std::ptrdiff_t>(write.offset)));
        std::copy(write.bytes.begin(), write.bytes.end(), repaired.begin() + static_cast<std::ptrdiff_t>(write.offset));
    }

    for (const avi::StreamData& stream : before.data) {
        for (std::size_t i = 0; i < stream.list.size(); ++i) {
            const auto from = static_cast<std::ptrdiff_t>(stream.list[i].offset() + 8);
            FUZZ_CHECK(std::equal(original.begin() + from, original.begin() + from + stream.list[i].size,
                             repaired.begin() + from));
        }
    }

    avi::MemorySource again(repaired);
    const avi::AviFile after = avi::readAvi(again, "fuzz.avi");
    if (!plan.refused) {
        FUZZ_CHECK(quellor::test::codesOf(after.problems) == quellor::test::codesOf(plan.left));
        // Among damaged data each plan may find more to do; elsewhere one is enough.
        if (before.damagedCount == 0) FUZZ_CHECK(repair::planRepair(again, "fuzz.avi").changes.writes.empty());
    }
    return 0;
}
