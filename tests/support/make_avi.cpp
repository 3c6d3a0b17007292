// Writes AVI files made by the test builder:
//   make_avi table DIR            the damage table, DIR/NAME.avi each
//   make_avi opendml PATH MIB [KIB]  an OpenDML clip of about MIB MiB (video frames of KIB
//                                 KiB, 100 unless given, and 2 KiB of audio each; a new
//                                 RIFF every 1 GiB), its payloads sparse
//   make_avi camera PATH MIB      the same as a camera records it: its frames start as
//                                 JPEG frames of 640x480, and its audio (44.1 kHz stereo)
//                                 fills each frame's 40 ms, so a donor's header can fit it
//   make_avi many PATH CHUNKS     a clip of CHUNKS small chunks, video and audio
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/avi_builder.h"

namespace {

int usage() {
    std::fputs("usage: make_avi table DIR | opendml PATH MIB [KIB] | camera PATH MIB | many PATH CHUNKS\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using quellor::test::AviBuilder;
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "table" && argc == 3) {
        for (const auto& file : quellor::test::damageTable()) {
            quellor::test::SparseImage image;
            image.size = file.bytes.size();
            image.pieces.emplace_back(0, file.bytes);
            image.writeTo(std::string(argv[2]) + "/" + file.name + ".avi");
        }
        return 0;
    }
    if (argc != 4 && !(argc == 5 && command == "opendml")) return usage();
    const std::uint64_t amount = std::strtoull(argv[3], nullptr, 10);
    AviBuilder builder;
    builder.video(640, 480, 25).audio(44100, 2, 16);
    if (command == "opendml" || command == "camera") {
        const bool camera = command == "camera";
        const auto kVideo = static_cast<std::uint32_t>(
            argc == 5 ? std::strtoul(argv[4], nullptr, 10) * 1024 : (camera ? 300 : 100) * 1024);
        // 44,100 samples of 4 bytes a second, 25 frames a second.
        const std::uint32_t kAudio = camera ? 7056 : 2 * 1024;
        if (camera) builder.jpegFrameStarts();
        constexpr std::uint64_t kRiffBytes = 1ull << 30;
        const std::uint64_t frames = (amount << 20) / (kVideo + kAudio + 16);
        const std::uint64_t perRiff = kRiffBytes / (kVideo + kAudio + 16);
        builder.openDml(16).sparsePayloads();
        for (std::uint64_t done = 0; done < frames;) {
            const std::uint64_t n = std::min(perRiff, frames - done);
            if (done > 0) builder.newRiff();
            builder.interleaved(n, {kVideo, kAudio});
            done += n;
        }
    } else if (command == "many") {
        builder.interleaved(amount / 2, {60, 20});
    } else {
        return usage();
    }
    builder.build().image.writeTo(argv[2]);
    return 0;
}
