// Fuzzes decode and the header summary with arbitrary leading blocks: six lines
// always, each code's bytes in its line unchanged, the numbers those of the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/LeadingBlock.h"

#include "tests/support/fuzz_check.h"

namespace {

using quellor::fuzz::check;
using quellor::fuzz::Lines;

std::int32_t int32At(const quellor::BlockBuffer& b, std::size_t at) {
    const std::uint32_t u = std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
                            std::uint32_t{b[at + 3]} << 24;
    return static_cast<std::int32_t>(u);
}

void checkCodeLine(const std::string& line, const char* prefix, const quellor::BlockBuffer& b, std::size_t at) {
    const std::string expected = std::string(prefix) + "[" + std::string(b.begin() + at, b.begin() + at + 4) + "]";
    check(line == expected && line.size() == 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Short inputs are padded with zeros; only the first 4096 bytes count.
    quellor::BlockBuffer block{};
    std::memcpy(block.data(), data, size < block.size() ? size : block.size());

    const quellor::LeadingBlock decoded = quellor::decodeLeadingBlock(block);
    const std::int32_t listSize = int32At(block, 16);
    check(decoded.riffSize == int32At(block, 4));
    check(decoded.listSize == listSize);
    check(decoded.headerLength == static_cast<std::int32_t>(static_cast<std::uint32_t>(listSize) + 16u));

    for (const auto wording : {quellor::SummaryWording::Set, quellor::SummaryWording::Copy}) {
        Lines log;
        quellor::appendHeaderSummary(decoded, wording, log);
        check(log.lines.size() == 6);
        checkCodeLine(log.lines[0], "   RIFF : ", block, 0);
        check(log.lines[1] == "   Size : " + std::to_string(int32At(block, 4)));
        checkCodeLine(log.lines[2], "   TYPE : ", block, 8);
        checkCodeLine(log.lines[3], "   LIST : ", block, 12);
        check(log.lines[4] == "   Size : " + std::to_string(listSize));
        const std::string last = wording == quellor::SummaryWording::Set ? "   Total header length to set is : "
                                                                         : "   Total header length to copy is : ";
        check(log.lines[5] == last + std::to_string(decoded.headerLength));
    }
    return 0;
}
