// Numbers as the log lines and reports write them: plain decimal, no grouping, the same
// on every platform and in every locale.
#ifndef QUELLOR_PLATFORM_TEXT_NUMBER_TEXT_H
#define QUELLOR_PLATFORM_TEXT_NUMBER_TEXT_H

#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>

namespace quellor::text {

template <std::integral T>
std::string decimal(T value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

// "1 entry", "2 entries": a count with its noun in the right number.
inline std::string counted(std::uint64_t value, const char* one, const char* many) {
    return decimal(value) + " " + (value == 1 ? one : many);
}

}  // namespace quellor::text

#endif
