// How one log line is shown where a line break would split it: the window's log view
// and quellor-cli's standard output both show lines through this one conversion.
#ifndef QUELLOR_PLATFORM_TEXT_VISIBLE_LINE_H
#define QUELLOR_PLATFORM_TEXT_VISIBLE_LINE_H

#include <string>
#include <string_view>

namespace quellor::text {

// The line with each control byte (0x00 to 0x1F and 0x7F) as its caret mark ("^@",
// "^A" ... "^_", "^?") and every other byte unchanged, so that one log line is always
// exactly one line of output and a zero byte never ends it early.
std::string VisibleLine(std::string_view line);

}  // namespace quellor::text

#endif
