// The one output of every quellor-cli command: the log on standard output, notes on
// standard error, a progress bar while a large file is read, raw documents (JSON), and
// the exit status that the output's own failure can turn into 1.
#ifndef QUELLOR_APP_CLI_OUTPUT_H
#define QUELLOR_APP_CLI_OUTPUT_H

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "app/cli_table.h"
#include "engine/activity_log.h"
#include "engine/avi/avi_reader.h"
#include "engine/undo/undo_command.h"
#include "engine/undo/undo_store.h"

namespace quellor::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Notes beside the log (an undo record that could not be kept, a finding of the fit
// check), which must leave standard output as the commands' lines alone: "quellor-cli: "
// and the line as the log lines are shown, since they name files.
class StandardErrorLog final : public ActivityLog {
public:
    void append(const std::string& line) override;
};

// A bar on standard error while a large file is read, only for a person watching who
// did not ask for quiet.
class Progress {
public:
    Progress(const std::string& path, Verbosity verbosity);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void operator()(std::uint64_t done, std::uint64_t total);
    // Read options that move this bar.
    avi::ReadOptions readOptions();
    // Spaces over the bar: plain characters every terminal and console understands.
    void clear();

private:
    std::string path_;
    bool shown_;
    int last_ = -1;
    int drawn_ = 0;
};

// A path as a shell takes it back, for a line to paste: 'it'\''s' on POSIX ($'a\nb'
// where it holds control bytes, which then stays one visible line), "x" on Windows.
std::string shellQuoted(const std::string& path);

// The log of the commands beyond the window's Read and Copy: their lines on standard
// output as the log view shows them (control bytes as caret marks, "^@", "^J", so that
// a line can never pass for two; bytes above 127 unchanged), and each failure of a
// system call, which the engine logs as the window words it ("   Failed opening the
// file. code is 2"), on standard error instead, in one line with the system's words
// beside the code and the file's path as a shell takes it. Which file a line is about,
// it learns from the engine's first line of each ("Repairing \"PATH\"").
// As the window's log (Read, Copy): every line on standard output as it was, except
// under -q, where only the failures are printed, on standard error as above.
class CommandLog final : public ActivityLog {
public:
    CommandLog(Verbosity verbosity, bool windowLines) : verbosity_(verbosity), windowLines_(windowLines) {}
    void append(const std::string& line) override;

private:
    Verbosity verbosity_;
    bool windowLines_;
    std::string file_;  // the file the lines are about, when known
};

// What a failure line of the engine's says, for standard error: "cannot open the file:
// code is 2 (file not found); nothing was changed."; empty for any other line.
std::string failureText(const std::string& line);
// The file a line of the engine's is the first of ("Repairing \"PATH\""), or empty.
std::string fileOfLine(const std::string& line);

class Output {
public:
    explicit Output(Verbosity verbosity = Verbosity::Normal)
        : verbosity_(verbosity), log_(verbosity, false), windowLog_(verbosity, true) {}
    // The log of the commands beyond Read and Copy.
    ActivityLog& log() { return log_; }
    // Read's and Copy's log: the lines the window prints, on standard output.
    ActivityLog& windowLog() { return windowLog_; }
    ActivityLog& notes() { return notes_; }
    // One step of the command's work, on standard error under -v only.
    void step(const std::string& line);
    Verbosity verbosity() const { return verbosity_; }
    // A document as it is (JSON): its strings are escaped already. Written at once, so
    // that a reader of a long run sees each part as it comes.
    void document(const std::string& text);
    // The log is the command's result: output that cannot be written is a failure (1),
    // even when every command succeeded. Returns the exit status.
    int finish(bool succeeded);

private:
    Verbosity verbosity_;
    CommandLog log_, windowLog_;
    StandardErrorLog notes_;
};

// Set once standard output could not take a line (its reader went away, as `| head`
// does): nothing more is written there, the status becomes 1, and a command that works
// through many files stops before the next, the one in hand finished.
const std::atomic<bool>& outputLost();

// The status for a process that printed only through the C streams.
int finish(int status);

// Before a command that changes `path` says anything of it: when the file's record shows
// an earlier change (or undo) that never finished, says so on `notes`, naming the undo
// that puts it back, and returns true; the command must then leave the file alone.
bool interruptedBefore(const std::string& path, const UndoStore* store, ActivityLog& notes);

// Before a change of `path` made without a record (--no-undo): when the file has a
// complete record of an earlier change, says on `notes`, in one line, that the record is
// left and will no longer match the file, and what then takes it back.
void recordLeftStale(const std::string& path, const std::optional<UndoStore>& store, ActivityLog& notes);

// The same two from one look at the file and its record (recordBefore).
bool interruptedBefore(const std::string& path, const RecordBefore& found, ActivityLog& notes);
void recordLeftStale(const std::string& path, const RecordBefore& found, ActivityLog& notes);

}  // namespace quellor::cli

#endif
