#ifndef QUELLOR_ENGINE_ACTIVITY_LOG_H
#define QUELLOR_ENGINE_ACTIVITY_LOG_H

#include <string>

namespace quellor {

// Where the commands report: an append-only list of lines, shown by the window or
// printed by the command line. A line is a byte string and may hold any byte, a zero
// byte included; whoever shows it decides how.
class ActivityLog {
public:
    virtual ~ActivityLog() = default;
    virtual void append(const std::string& line) = 0;
};

}  // namespace quellor

#endif
