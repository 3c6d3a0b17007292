// Fuzzes decode and the header summary with arbitrary leading blocks: six lines
// always, each code's bytes in its line unchanged, the numbers those of the bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/leading_block.h"
#include "tests/support/fuzz_check.h"
#include "tests/support/test_support.h"

namespace {

std::int32_t int32At(const quellor::BlockBuffer& b, std::size_t at) {
    return static_cast<std::int32_t>(quellor::test::getU32(b, at));
}

void checkCodeLine(const std::string& line, const char* prefix, const quellor::BlockBuffer& b, std::size_t at) {
    const std::string expected = std::string(prefix) + "[" + std::string(b.begin() + at, b.begin() + at + 4) + "]";
    FUZZ_CHECK(line == expected && line.size() == 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Short inputs are padded with zeros; only the first 4096 bytes count.
    quellor::BlockBuffer block{};
    std::memcpy(block.data(), data, size < block.size() ? size : block.size());

    const quellor::LeadingBlock decoded = quellor::decodeLeadingBlock(block);
    const std::int32_t listSize = int32At(block, 16);
    FUZZ_CHECK(decoded.riffSize == int32At(block, 4));
    FUZZ_CHECK(decoded.listSize == listSize);
    FUZZ_CHECK(decoded.headerLength == static_cast<std::int32_t>(static_cast<std::uint32_t>(listSize) + 16u));

    for (const auto wording : {quellor::SummaryWording::Set, quellor::SummaryWording::Copy}) {
        quellor::test::RecordingLog log;
        quellor::appendHeaderSummary(decoded, wording, log);
        FUZZ_CHECK(log.lines.size() == 6);
        checkCodeLine(log.lines[0], "   RIFF : ", block, 0);
        FUZZ_CHECK(log.lines[1] == "   Size : " + std::to_string(int32At(block, 4)));
        checkCodeLine(log.lines[2], "   TYPE : ", block, 8);
        checkCodeLine(log.lines[3], "   LIST : ", block, 12);
        FUZZ_CHECK(log.lines[4] == "   Size : " + std::to_string(listSize));
        const std::string last = wording == quellor::SummaryWording::Set ? "   Total header length to set is : "
                                                                         : "   Total header length to copy is : ";
        FUZZ_CHECK(log.lines[5] == last + std::to_string(decoded.headerLength));
    }
    return 0;
}
