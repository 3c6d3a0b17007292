// What every quellor-cli command prints through: the log on standard output, notes on
// standard error, a progress bar for long reads, and the final flush.
#ifndef QUELLOR_APP_CLI_OUTPUT_H
#define QUELLOR_APP_CLI_OUTPUT_H

#include <cstdint>
#include <string>

#include "engine/activity_log.h"
#include "engine/undo/undo_store.h"

namespace quellor::cli {

// Each line as the log view shows it: control bytes as caret marks ("^@", "^J"), so a
// line can never pass for two, and bytes above 127 unchanged.
class StandardOutputLog final : public ActivityLog {
public:
    void append(const std::string& line) override;
};

// Notes beside the log (an undo record that could not be kept), which must leave
// standard output as the commands' lines alone; shown as the log lines are, since they
// name files.
class StandardErrorLog final : public ActivityLog {
public:
    void append(const std::string& line) override;
};

// A bar on standard error while a large file is read, only for a person watching.
class Progress {
public:
    explicit Progress(const std::string& path);
    void operator()(std::uint64_t done, std::uint64_t total);
    // Spaces over the bar: plain characters every terminal and console understands.
    void clear();

private:
    std::string path_;
    bool shown_;
    int last_ = -1;
    int drawn_ = 0;
};

// The log is the command's result: output that cannot be written is a failure (1), even
// when every command succeeded. Returns the exit status.
int finish(int status);

// Before a command that changes `path` says anything of it: when the file's record shows
// an earlier change (or undo) that never finished, says so on `notes`, naming the undo
// that puts it back, and returns true; the command must then leave the file alone.
bool interruptedBefore(const std::string& path, const UndoStore* store, ActivityLog& notes);

// A usage error: one line on standard error (outside input shown as the log shows it),
// then the usage. Returns 2.
int usageError(const std::string& problem, const char* usage);

}  // namespace quellor::cli

#endif
