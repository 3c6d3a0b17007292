// A stream's time in whole microseconds: count units of scale / rate seconds each.
#ifndef QUELLOR_ENGINE_AVI_STREAM_TIME_H
#define QUELLOR_ENGINE_AVI_STREAM_TIME_H

#include <cstdint>
#include <optional>

namespace quellor::avi {

// count * scale * 1000000 / rate, rounded down (or to the nearest, halves up); none when
// rate is 0 or the time passes 64 bits. Every factor comes from the file, so the product
// may pass 64 bits. Integers alone give every build and every thread the same time:
// long double is the x87's, whose precision Windows sets to a double's on each thread
// but the first (the Rescue window works on another), and the 32-bit build has no
// 128-bit integer.
std::optional<std::uint64_t> streamMicroseconds(std::uint64_t count, std::uint64_t scale, std::uint64_t rate,
                                                bool nearest = false);

}  // namespace quellor::avi

#endif
