// Fuzzes the repair planner with any bytes as a whole file. Whatever they are: no crash
// or hang; every write expects the file's own bytes and lies inside the file as planned,
// which never shrinks; applied, the plan leaves exactly the problems it said it leaves,
// no data chunk's payload changes, and (but among damaged data) a second plan changes
// nothing more.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/avi/AviReader.h"
#include "engine/repair/RepairPlanner.h"

namespace {

namespace avi = quellor::avi;
namespace repair = quellor::repair;
using Bytes = std::vector<std::uint8_t>;

// Names the invariant that failed, so that a saved input explains itself when replayed.
#define check(ok)                                                                            \
    do {                                                                                     \
        if (!(ok)) {                                                                         \
            std::fprintf(stderr, "fuzz_repair_planner.cpp:%d: broken: %s\n", __LINE__, #ok); \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)

std::vector<std::string> codes(const std::vector<avi::Problem>& problems) {
    std::vector<std::string> out;
    for (const avi::Problem& problem : problems) out.push_back(problem.code);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes original(data, data + size);
    avi::MemorySource source(original);
    const avi::AviFile before = avi::readAvi(source, "fuzz.avi");
    const repair::RepairPlan plan = repair::planRepair(source, "fuzz.avi");
    const quellor::ChangePlan& changes = plan.changes;
    if (plan.refused) check(changes.writes.empty() && !changes.newLength);

    const std::uint64_t length = changes.newLength.value_or(size);
    check(length >= size);
    // Growth is an index and a chunk header at most: never more than the file's chunks need.
    check(length - size <= 16 * (before.keptChunks + 2) + 16);
    Bytes repaired = original;
    repaired.resize(static_cast<std::size_t>(length));
    for (const quellor::PlannedWrite& write : changes.writes) {
        check(write.offset <= length && write.bytes.size() <= length - write.offset);
        const std::uint64_t own =
            write.offset < size ? std::min<std::uint64_t>(write.bytes.size(), size - write.offset) : 0;
        check(write.expected.size() == own);
        check(std::equal(write.expected.begin(), write.expected.end(),
                         original.begin() + static_cast<std::ptrdiff_t>(write.offset)));
        std::copy(write.bytes.begin(), write.bytes.end(), repaired.begin() + static_cast<std::ptrdiff_t>(write.offset));
    }

    for (const avi::StreamData& stream : before.data) {
        for (std::size_t i = 0; i < stream.list.size(); ++i) {
            const auto from = static_cast<std::ptrdiff_t>(stream.list[i].offset() + 8);
            check(std::equal(original.begin() + from, original.begin() + from + stream.list[i].size,
                             repaired.begin() + from));
        }
    }

    avi::MemorySource again(repaired);
    const avi::AviFile after = avi::readAvi(again, "fuzz.avi");
    if (!plan.refused) {
        check(codes(after.problems) == codes(plan.left));
        // Among damaged data each plan may find more to do; elsewhere one is enough.
        if (before.damagedCount == 0) check(repair::planRepair(again, "fuzz.avi").changes.writes.empty());
    }
    return 0;
}
