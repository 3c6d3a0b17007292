#include <vcl.h>

#include "platform/vcl/src/backend.h"

namespace vcl {

std::uint32_t ColorToRGB(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    if ((bits & 0xFF000000u) == 0xFF000000u) return backend::systemColor(static_cast<int>(bits & 0xFFu));
    return bits & 0x00FFFFFFu;
}

}  // namespace vcl
