#include "platform/text/visible_line.h"

namespace quellor::text {

std::string VisibleLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += '^';
            out += byte == 0x7F ? '?' : static_cast<char>(0x40 + byte);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace quellor::text
