#include "app/cli_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define QUELLOR_ISATTY _isatty
#define QUELLOR_FILENO _fileno
#else
#include <unistd.h>
#define QUELLOR_ISATTY isatty
#define QUELLOR_FILENO fileno
#endif

#include "engine/undo/undo_command.h"
#include "platform/text/visible_line.h"
#include "platform/win32/process.h"

namespace quellor::cli {

namespace {
constexpr std::uint64_t kProgressFrom = 256ull * 1024 * 1024;

std::atomic<bool> lost{false};
int lostError = 0;  // the errno of the write that failed

// Writes to standard output and pushes it to the reader at once (a reader of a long run
// sees each line as it comes, and a reader gone is noticed at the next line, not pages
// later); false, the output lost, when it cannot.
bool writeOut(const std::string& text) {
    if (lost.load()) return false;
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    lostError = errno;
    lost.store(true);
    platform::stopAsOnInterrupt();
    return false;
}

}  // namespace

const std::atomic<bool>& outputLost() { return lost; }

void StandardOutputLog::append(const std::string& line) { writeOut(text::VisibleLine(line) + "\n"); }

void StandardErrorLog::append(const std::string& line) {
    const std::string shown = "quellor-cli: " + text::VisibleLine(line);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fputc('\n', stderr);
}

Progress::Progress(const std::string& path) : path_(path), shown_(QUELLOR_ISATTY(QUELLOR_FILENO(stderr)) != 0) {}

void Progress::operator()(std::uint64_t done, std::uint64_t total) {
    if (!shown_ || total < kProgressFrom) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == last_) return;
    last_ = percent;
    const int filled = percent / 5;
    // The name is outside input: shown as the log shows it, so it cannot move the cursor
    // or draw lines of its own.
    const std::string name = text::VisibleLine(path_);
    const int width = std::fprintf(stderr, "\r[%.*s%.*s] %3d%% %s", filled, "####################", 20 - filled,
                                   "                    ", percent, name.c_str());
    std::fflush(stderr);
    drawn_ = std::max(drawn_, width - 1);
}

avi::ReadOptions Progress::readOptions() {
    avi::ReadOptions options;
    options.progress = [this](std::uint64_t done, std::uint64_t total) { (*this)(done, total); };
    return options;
}

void Progress::clear() {
    if (drawn_ > 0) std::fprintf(stderr, "\r%*s\r", drawn_, "");
}

bool interruptedBefore(const std::string& path, const UndoStore* store, ActivityLog& notes) {
    if (store == nullptr) return false;
    const std::string why = interruptedChange(path, *store);
    if (why.empty()) return false;
    notes.append("\"" + path + "\": " + why + "; quellor-cli undo \"" + path +
                 "\" puts it back first. Nothing was changed.");
    return true;
}

void recordLeftStale(const std::string& path, const std::optional<UndoStore>& store, ActivityLog& notes) {
    if (!store) return;
    const std::string record = completeRecordOf(path, *store);
    if (record.empty()) return;
    notes.append("\"" + path + "\": its undo record " + record +
                 " of an earlier change is left as it is, and no longer matches the file once this change is made "
                 "without one: undo then refuses it (undo --force puts back the bytes it holds), and a change with a "
                 "record refuses until it is used or removed.");
}

void Output::document(const std::string& text) { writeOut(text); }

int Output::finish(bool succeeded) { return cli::finish(succeeded ? kExitSuccess : kExitFailure); }

int finish(int status) {
    if (!lost.load() && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        lostError = errno;
        lost.store(true);
    }
    if (lost.load()) {
        std::fprintf(stderr, "quellor-cli: cannot write the output: %s\n", std::strerror(lostError));
        return kExitFailure;
    }
    return status;
}

}  // namespace quellor::cli
