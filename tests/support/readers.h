// How other programs' AVI readers see a file, for the tests that hold Quellor's output
// against them: what they pass on, not what its header claims.
#ifndef QUELLOR_TESTS_SUPPORT_READERS_H
#define QUELLOR_TESTS_SUPPORT_READERS_H

#include <string>

namespace quellor::test {

// VLC's AVI demuxer (forced: never its libavformat fallback), as its stream output
// copies the first video and the first audio stream out, each alone: the video frames
// that hold bytes, the latest time among them, and when the audio ends. -1 where VLC
// gives nothing. VLC 3's stream output never drains the packetizer that passes chunks on
// as they are (MJPEG, PCM) at the end of the input: such a stream's last chunk stays
// behind, the last frame or the end of the audio. Compare with its reading of a file
// known to be whole.
struct VlcView {
    int frames = -1;
    double lastFrame = -1;
    double audioEnd = -1;
};
VlcView vlcView(const std::string& path);

// mediainfo's reading: frames and durations of the first video and audio stream, in
// seconds; -1 where it gives none.
struct MediainfoView {
    long frames = -1;
    double video = -1, audio = -1;
};
MediainfoView mediainfoView(const std::string& path);

}  // namespace quellor::test

#endif
