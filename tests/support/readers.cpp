#include "tests/support/readers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor::test {
namespace {

struct Packets {
    int count = 0;          // packets that hold bytes
    double latest = -1;     // the latest start among them
    double end = -1;        // the end of the last one
};

// Matroska keeps a block's duration only where it cannot follow from the next block's
// time: ffprobe says N/A for the others, and those count as lasting nothing.
Packets packets(const std::string& path) {
    const auto probe = runProcess(
        {"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,duration_time,size", "-of", "csv=p=0", path});
    Packets seen;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string pts, duration, size;
        if (!std::getline(fields, pts, ',') || !std::getline(fields, duration, ',') || !std::getline(fields, size) ||
            pts == "N/A" || std::atol(size.c_str()) <= 0)
            continue;
        const double start = std::atof(pts.c_str());
        ++seen.count;
        seen.latest = std::max(seen.latest, start);
        seen.end = start + (duration == "N/A" ? 0 : std::atof(duration.c_str()));
    }
    return seen;
}

}  // namespace

VlcView vlcView(const std::string& path) {
    // VLC refuses to run as root: then it runs as nobody, reading the file through the
    // standard input the shell opened for it and writing into a folder anyone may.
    TempDir out;
    std::filesystem::permissions(out.path(), std::filesystem::perms::all);
    const std::string video = out.file("video.mkv"), audio = out.file("audio.mkv");
    // Each stream through a muxer of its own: one muxer for both holds back the tail of
    // whichever stream runs ahead when the other ends.
    const std::string chain = "#duplicate{dst=std{access=file,mux=avformat{mux=matroska},dst=" + video +
                              "},select=video,dst=std{access=file,mux=avformat{mux=matroska},dst=" + audio +
                              "},select=audio}";
    const std::string asNobody = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
    const auto run = runProcess({"/bin/sh", "-c",
                                 "exec timeout 60 " + asNobody +
                                     "cvlc -I dummy -q --demux=avi --play-and-exit fd://0 --sout \"$2\" vlc://quit "
                                     "<\"$1\"",
                                 "sh", path, chain});
    VlcView view;
    if (run.exitCode != 0) return view;
    if (std::filesystem::exists(video)) {
        const Packets frames = packets(video);
        view.frames = frames.count;
        view.lastFrame = frames.latest;
    }
    if (std::filesystem::exists(audio)) view.audioEnd = packets(audio).end;
    return view;
}

MediainfoView mediainfoView(const std::string& path) {
    const auto inform = [&](const char* template_) {
        const std::string line = runProcess({"mediainfo", std::string("--Inform=") + template_, path}).out;
        return line.substr(0, line.find('\n'));
    };
    const auto number = [](const std::string& text) { return text.empty() ? -1.0 : std::atof(text.c_str()); };
    const auto seconds = [&](const std::string& text) { return text.empty() ? -1.0 : number(text) / 1000; };
    MediainfoView view;
    const std::string video = inform("Video;%FrameCount%,%Duration%");
    const std::size_t comma = video.find(',');
    if (comma != std::string::npos) {
        view.frames = static_cast<long>(number(video.substr(0, comma)));
        view.video = seconds(video.substr(comma + 1));
    }
    view.audio = seconds(inform("Audio;%Duration%"));
    return view;
}

}  // namespace quellor::test
