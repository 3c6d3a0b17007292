// What both fuzz targets use: a log that keeps its lines, and a check that stops the
// fuzzer (as a crash it reports) when an invariant fails.
#ifndef QUELLOR_TESTS_SUPPORT_FUZZ_CHECK_H
#define QUELLOR_TESTS_SUPPORT_FUZZ_CHECK_H

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ActivityLog.h"

namespace quellor::fuzz {

class Lines final : public quellor::ActivityLog {
public:
    void append(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

inline void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace quellor::fuzz

#endif
