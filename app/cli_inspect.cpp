// quellor-cli inspect: the engine reads and reports; each file's report (or JSON object)
// is printed as soon as that file is read. With --frames every frame is read as well.
#include <optional>

#include "app/cli_commands.h"
#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "engine/files/system_error.h"
#include "engine/frames/frame_report.h"
#include "engine/frames/frame_scan.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

int runInspect(const Invocation& call, Output& out) {
    const bool json = call.has("--json");
    const bool readFrames = call.has("--frames");
    bool allHealthy = true, reported = false;
    std::string document;
    std::optional<avi::InspectJson> jsonFiles;
    if (json) jsonFiles.emplace(document);
    for (std::size_t i = 0; i < call.operands.size(); ++i) {
        const std::string& path = call.operands[i];
        Progress progress(path, out.verbosity());
        frames::InspectedFrames read;
        if (readFrames) read = frames::inspectFrames(path, progress.readOptions());
        else read.file = avi::inspectFile(path, progress.readOptions());
        progress.clear();
        const avi::AviFile& file = read.file;
        allHealthy &= file.healthy() && read.frames.clean();
        // A file that cannot be opened has no report: its failure is standard error's
        // (and in a document, its object says so too).
        if (file.openFailed) {
            out.notes().append(shellQuoted(path) + ": cannot open the file: " + systemErrorText(file.readError));
        }
        if (json) {
            if (readFrames) jsonFiles->add(file, [&](json::JsonWriter& j) { frames::framesJson(j, file, read.frames); });
            else jsonFiles->add(file);
            out.document(document);
            document.clear();
            continue;
        }
        if (file.openFailed) continue;
        if (reported && out.verbosity() != Verbosity::Quiet) out.document("\n");
        reported = true;
        // Shown as the other commands show their lines: a control byte in a code as a caret mark.
        for (const std::string& line : frames::reportLines(file, read.frames, shellQuoted(path))) out.log().append(line);
    }
    if (json) {
        jsonFiles->finish(document);
        out.document(document);
    }
    return out.finish(allHealthy);
}

}  // namespace quellor::cli
