#include "engine/frames/jpeg_markers.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define QUELLOR_MARKERS_AVX2 1
#endif

namespace quellor::frames {

namespace {

std::size_t byteByByte(const std::uint8_t* p, std::size_t pos, std::size_t size) {
    while (pos < size) {
        const void* hit = std::memchr(p + pos, 0xFF, size - pos);
        if (hit == nullptr) return size;
        const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
        if (markerAt(p, at, size)) return at;
        pos = at + 1;
    }
    return size;
}

#if defined(__SSE2__)
// 64 bytes looked at together for 0xFF, each one found then weighed by the byte after it.
std::size_t sse2(const std::uint8_t* p, std::size_t pos, std::size_t size) {
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    while (pos + 64 <= size) {
        const auto* block = reinterpret_cast<const __m128i*>(p + pos);
        const std::uint64_t m0 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block), ff)));
        const std::uint64_t m1 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 1), ff)));
        const std::uint64_t m2 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 2), ff)));
        const std::uint64_t m3 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(block + 3), ff)));
        for (std::uint64_t mask = m0 | (m1 << 16) | (m2 << 32) | (m3 << 48); mask != 0; mask &= mask - 1) {
            const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
            if (markerAt(p, at, size)) return at;
        }
        pos += 64;
    }
    return byteByByte(p, pos, size);
}
#endif

#if defined(QUELLOR_MARKERS_AVX2)
// 32 bytes at a time, each lane weighed with the byte after it at once: one coded byte
// in 250 is 0xFF (before its stuffed zero), and a branch for each would cost more than
// the bytes' reading.
__attribute__((target("avx2"))) inline __m256i markers32(const std::uint8_t* q) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 1));
    const __m256i ff = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i restart = _mm256_cmpeq_epi8(_mm256_and_si256(next, _mm256_set1_epi8(static_cast<char>(0xF8))),
                                              _mm256_set1_epi8(static_cast<char>(0xD0)));
    const __m256i noMarker = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_setzero_si256()), _mm256_cmpeq_epi8(next, ff)), restart);
    return _mm256_andnot_si256(noMarker, _mm256_cmpeq_epi8(here, ff));
}

__attribute__((target("avx2"))) std::size_t avx2(const std::uint8_t* p, std::size_t pos, std::size_t size) {
    // The byte after the last lane is read too: 65 bytes stand behind each step.
    while (pos + 65 <= size) {
        const __m256i low = markers32(p + pos), high = markers32(p + pos + 32);
        const __m256i any = _mm256_or_si256(low, high);
        if (!_mm256_testz_si256(any, any)) {
            const std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                                       (std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32);
            return pos + static_cast<std::size_t>(__builtin_ctzll(mask));
        }
        pos += 64;
    }
    return byteByByte(p, pos, size);
}

// Asked of the processor itself, the first time a search is picked: the compiler's
// __builtin_cpu_supports brings in its runtime's table of features, which fills itself
// as every command starts, whether it looks at a frame or not (each cpuid a trip to the
// hypervisor on a virtual machine: some 60 us a start).
bool hasAvx2() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0x6u) != 0x6u) return false;  // the system keeps the vector registers whole
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}
#endif

std::vector<MarkerSearch> available() {
    std::vector<MarkerSearch> out{{"byte by byte", byteByByte}};
#if defined(__SSE2__)
    out.push_back({"SSE2", sse2});
#endif
#if defined(QUELLOR_MARKERS_AVX2)
    if (hasAvx2()) out.push_back({"AVX2", avx2});
#endif
    return out;
}

const std::vector<MarkerSearch>& searches() {
    static const std::vector<MarkerSearch> all = available();
    return all;
}

}  // namespace

std::size_t nextMarker(const std::uint8_t* p, std::size_t pos, std::size_t size) {
    static const auto widest = searches().back().find;  // the widest this processor runs
    return widest(p, pos, size);
}

std::span<const MarkerSearch> markerSearches() { return searches(); }

}  // namespace quellor::frames
