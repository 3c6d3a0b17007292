#include "app/cli_structure.h"

#include <cstdio>

#include "app/cli_output.h"
#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

namespace {

void write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace

int runInspect(const std::vector<std::string>& args, const char* usage) {
    bool json = false;
    bool optionsEnded = false;
    std::vector<std::string> files;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") optionsEnded = true;
        else if (!optionsEnded && arg == "--json") json = true;
        else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + arg, usage);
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

    return finish(allHealthy ? 0 : 1);
}

}  // namespace quellor::cli
