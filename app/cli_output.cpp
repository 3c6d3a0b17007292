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

#include "engine/files/system_error.h"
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

void StandardErrorLog::append(const std::string& line) {
    // One write a line: standard error is unbuffered, and a line written in two parts
    // can be split by another writer's.
    const std::string shown = "quellor-cli: " + text::VisibleLine(line) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

Progress::Progress(const std::string& path, Verbosity verbosity)
    : path_(path), shown_(verbosity != Verbosity::Quiet && QUELLOR_ISATTY(QUELLOR_FILENO(stderr)) != 0) {}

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
    RecordBefore found;
    found.interrupted = interruptedChange(path, *store);
    return interruptedBefore(path, found, notes);
}

bool interruptedBefore(const std::string& path, const RecordBefore& found, ActivityLog& notes) {
    const std::string& why = found.interrupted;
    if (why.empty()) return false;
    notes.append("\"" + path + "\": " + why + "; quellor-cli undo " + shellQuoted(path) +
                 " puts it back first. Nothing was changed.");
    return true;
}

std::string shellQuoted(const std::string& path) {
#ifdef _WIN32
    // A Windows name holds no control byte and no double quote.
    return "\"" + path + "\"";
#else
    const bool control = std::any_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (!control) {
        std::string quoted = "'";
        for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    // bash, zsh, ksh and POSIX sh since 2024 read $'...' with its escapes: the path
    // exactly, in one line a person can see.
    std::string quoted = "$'";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            static const char* const kHex = "0123456789abcdef";
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
#endif
}

namespace {

// The engine's failure lines, as the window's log words them, and how standard error
// says each.
struct FailureForm {
    const char* line;  // what the line starts with
    const char* says;  // what standard error says in its place, before the rest of the line
};
constexpr FailureForm kFailureForms[] = {
    {"   Failed opening the file. ", "cannot open the file: "},
    {"   Failed reading the file. ", "cannot read the file: "},
    {"   Failed writing the file. ", "cannot write the file: "},
    {"   Reading the file failed. ", "cannot read the file: "},
    {"   Could not restore the original ", "could not restore the original "},
};

// The engine's first line about a file, before its name in double quotes.
constexpr const char* kFileLines[] = {"Reading \"",   "  Reading \"",  "Repairing \"",  "Rescuing \"",
                                      "Undoing \"",   "Not undoing \"", "Inspecting \""};

// "code is 2" in `text` with the system's words beside it: "code is 2 (file not found)".
std::string withWords(const std::string& text) {
    const std::string mark = "code is ";
    const std::size_t at = text.find(mark);
    if (at == std::string::npos) return text;
    std::size_t end = at + mark.size();
    DWORD code = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at - mark.size() < 10) {
        code = code * 10 + static_cast<DWORD>(text[end] - '0');
        ++end;
    }
    if (end == at + mark.size()) return text;
    return text.substr(0, at) + systemErrorText(code) + text.substr(end);
}

}  // namespace

std::string failureText(const std::string& line) {
    for (const FailureForm& form : kFailureForms) {
        if (line.rfind(form.line, 0) == 0) return form.says + withWords(line.substr(std::strlen(form.line)));
    }
    return "";
}

std::string fileOfLine(const std::string& line) {
    for (const char* start : kFileLines) {
        if (line.rfind(start, 0) != 0) continue;
        // The name runs to the line's last double quote: a name may hold one itself.
        const std::size_t from = std::strlen(start), to = line.rfind('"');
        if (to > from) return line.substr(from, to - from);
    }
    return "";
}

void CommandLog::append(const std::string& line) {
    const std::string file = fileOfLine(line);
    if (!file.empty()) file_ = file;
    const std::string failure = failureText(line);
    if (windowLines_ && verbosity_ != Verbosity::Quiet) {
        writeOut(text::VisibleLine(line) + "\n");
        return;
    }
    if (failure.empty()) {
        if (verbosity_ != Verbosity::Quiet) writeOut(text::VisibleLine(line) + "\n");
        return;
    }
    const std::string text = "quellor-cli: " + (file_.empty() ? "" : shellQuoted(file_) + ": ") + failure;
    const std::string shown = text::VisibleLine(text) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
}

void Output::step(const std::string& line) {
    if (verbosity_ == Verbosity::Verbose) notes_.append(line);
}

void recordLeftStale(const std::string& path, const std::optional<UndoStore>& store, ActivityLog& notes) {
    if (!store) return;
    RecordBefore found;
    found.complete = completeRecordOf(path, *store);
    recordLeftStale(path, found, notes);
}

void recordLeftStale(const std::string& path, const RecordBefore& found, ActivityLog& notes) {
    const std::string& record = found.complete;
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
