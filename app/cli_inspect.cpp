#include "app/cli_inspect.h"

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

#include "engine/avi/AviReader.h"
#include "engine/avi/InspectReport.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

namespace {

constexpr std::uint64_t kProgressFrom = 256ull * 1024 * 1024;

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A bar on standard error while a large file is read, only for a person watching.
class Progress {
public:
    explicit Progress(const std::string& path) : path_(path), shown_(QUELLOR_ISATTY(QUELLOR_FILENO(stderr)) != 0) {}

    void operator()(std::uint64_t done, std::uint64_t total) {
        if (!shown_ || total < kProgressFrom) return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent == last_) return;
        last_ = percent;
        const int filled = percent / 5;
        const int width = std::fprintf(stderr, "\r[%.*s%.*s] %3d%% %s", filled, "####################",
                                       20 - filled, "                    ", percent, path_.c_str());
        std::fflush(stderr);
        drawn_ = std::max(drawn_, width - 1);
    }

    // Spaces over the bar: plain characters every terminal and console understands.
    void clear() {
        if (drawn_ > 0) std::fprintf(stderr, "\r%*s\r", drawn_, "");
    }

private:
    std::string path_;
    bool shown_;
    int last_ = -1;
    int drawn_ = 0;
};

}  // namespace

int runInspect(const std::vector<std::string>& args, const char* usage) {
    bool json = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && arg == "--json") json = true;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "quellor-cli: unknown option %s\n%s", arg.c_str(), usage);
            return 2;
        } else files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr, "quellor-cli: inspect needs at least one FILE\n%s", usage);
        return 2;
    }

    bool allHealthy = true;
    std::vector<avi::AviFile> results;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Progress progress(files[i]);
        avi::ReadOptions options;
        options.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress(done, total); };
        avi::AviFile file = avi::inspectFile(files[i], options);
        progress.clear();
        allHealthy &= file.healthy();
        if (json) {
            results.push_back(std::move(file));
            continue;
        }
        if (i > 0) write("\n");
        // Shown as the other commands show their lines: a control byte in a code as a caret mark.
        for (const std::string& line : avi::reportLines(file)) write(text::VisibleLine(line) + "\n");
    }
    if (json) write(avi::jsonDocument(results));

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quellor-cli: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    return allHealthy ? 0 : 1;
}

}  // namespace quellor::cli
