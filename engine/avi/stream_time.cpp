#include "engine/avi/stream_time.h"

namespace quellor::avi {
namespace {

// 128 bits as two 64-bit halves.
struct Wide {
    std::uint64_t high = 0, low = 0;
};

Wide multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (p00 & 0xFFFFFFFFu) | (middle << 32)};
}

// x * m, or none where it passes 128 bits.
std::optional<Wide> multiply(const Wide& x, std::uint64_t m) {
    const Wide low = multiply(x.low, m), high = multiply(x.high, m);
    if (high.high != 0) return std::nullopt;
    const std::uint64_t top = low.high + high.low;
    if (top < low.high) return std::nullopt;
    return Wide{top, low.low};
}

}  // namespace

std::optional<std::uint64_t> streamMicroseconds(std::uint64_t count, std::uint64_t scale, std::uint64_t rate,
                                                bool nearest) {
    if (rate == 0) return std::nullopt;
    std::optional<Wide> n = multiply(multiply(count, scale), 1000000);
    if (!n) return std::nullopt;
    if (nearest) {
        const std::uint64_t half = rate / 2;
        n->low += half;
        if (n->low < half && ++n->high == 0) return std::nullopt;
    }
    // The quotient fits in 64 bits only where the high half is below the divisor.
    if (n->high >= rate) return std::nullopt;
    std::uint64_t remainder = n->high, quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((n->low >> bit) & 1u);
        quotient <<= 1;
        if (carry || remainder >= rate) {
            remainder -= rate;
            quotient |= 1u;
        }
    }
    return quotient;
}

}  // namespace quellor::avi
