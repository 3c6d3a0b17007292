// Files the repair meets beyond the reader's damage table: headers copied from clips
// laid out otherwise (no OpenDML index, fewer index slots), more RIFFs than slots, key
// frames to tell without an index, gaps too small to cover, streams without data.
#ifndef QUELLOR_TESTS_REPAIR_REPAIR_FIXTURES_H
#define QUELLOR_TESTS_REPAIR_REPAIR_FIXTURES_H

#include <vector>

#include "tests/support/avi_builder.h"

namespace quellor::test {

std::vector<NamedAvi> repairTable();

// The header of `donor` (its first header-length bytes, as Copy writes them) over the
// start of `target`.
Bytes transplant(const BuiltAvi& donor, const BuiltAvi& target);

}  // namespace quellor::test

#endif
