// Fuzzes the fit check with any bytes: as a target file (examined and checked against
// its own header and a built clip's), and as the start of one video and one audio
// frame. Whatever they are: no crash or hang, and the result keeps its own rules.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/avi/avi_reader.h"
#include "engine/donor/fit_check.h"
#include "engine/donor/frame_probe.h"
#include "engine/donor/header_from_data.h"
#include "engine/donor/stream_order.h"
#include "tests/support/avi_builder.h"
#include "tests/support/fuzz_check.h"

namespace {

namespace avi = quellor::avi;
namespace donor = quellor::donor;

const quellor::test::Bytes& builtClip() {
    static const quellor::test::Bytes bytes =
        quellor::test::AviBuilder().video().audio().interleaved(4, {1500, 640}).build().bytes();
    return bytes;
}

void checkResult(const donor::FitResult& result, const donor::TargetProfile& profile) {
    FUZZ_CHECK((result.fit == donor::Fit::Undecided) == !profile.recognised);
    FUZZ_CHECK((result.fit == donor::Fit::Fits) == result.findings.empty());
    bool warningsBegun = false;
    for (const donor::Finding& f : result.findings) {
        FUZZ_CHECK(!f.message.empty() && f.message.back() == '.');
        if (f.severity() != donor::Severity::Misfit) warningsBegun = true;
        else FUZZ_CHECK(!warningsBegun);
    }
    FUZZ_CHECK((result.fit == donor::Fit::DoesNotFit) ==
          (!result.findings.empty() && result.findings.front().severity() == donor::Severity::Misfit));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    avi::MemorySource frame(bytes);
    const donor::VideoFrameFacts facts = donor::probeVideoFrame(frame, 0, static_cast<std::uint32_t>(size));
    FUZZ_CHECK(facts.width >= 0 && facts.height >= 0);
    FUZZ_CHECK(facts.width == 0 || facts.coding != donor::VideoCoding::Unknown);
    donor::probeAudioFrame(bytes.first(std::min<std::size_t>(size, donor::kAudioProbeBytes)));
    const donor::AudioFrameFacts audio = donor::describeAudioFrame(bytes);
    FUZZ_CHECK(audio.coding != donor::AudioCoding::Unknown || audio.sampleRate == 0);

    avi::MemorySource target(bytes);
    const donor::TargetProfile profile = donor::examineTarget(target, "target.avi");
    FUZZ_CHECK(!profile.recognised || (profile.dataStart < size && profile.streams.size() == profile.file.data.size()));
    for (const donor::StreamEvidence& e : profile.streams) {
        FUZZ_CHECK(e.video.width >= 0 && e.video.height >= 0 && e.sizes.size() <= 8);
    }

    avi::MemorySource own(bytes), built(builtClip());
    const donor::FitResult results[] = {
        donor::checkFit(avi::readAviHeader(own, "own.avi"), profile),
        donor::checkFit(avi::readAviHeader(built, "built.avi"), profile),
    };
    for (const donor::FitResult& result : results) checkResult(result, profile);
    // Taken from its indexes where they tile a list: every chunk inside the file, and
    // never more lists so taken than there are.
    avi::ReadOptions byIndex;
    byIndex.dataFromIndex = true;
    avi::MemorySource indexed(bytes);
    const donor::TargetProfile bounded = donor::examineTarget(indexed, "target.avi", byIndex);
    FUZZ_CHECK(bounded.file.moviListsFromIndex <= bounded.file.movis.size());
    for (const avi::StreamData& d : bounded.file.data) {
        for (std::size_t i = 0; i < d.list.size(); ++i) FUZZ_CHECK(d.list[i].offset() + 8 + d.list[i].size <= size);
    }
    checkResult(donor::checkFit(avi::readAviHeader(own, "own.avi"), bounded), bounded);

    std::vector<std::size_t> order = donor::rankCandidates(results);
    std::sort(order.begin(), order.end());
    FUZZ_CHECK(order == (std::vector<std::size_t>{0, 1}));

    // Its own header's strl lists laid out backwards: the same length, or none.
    avi::MemorySource again(bytes);
    const avi::AviFile header = avi::readAviHeader(again, "own.avi");
    std::vector<std::size_t> backwards(header.streams.size());
    for (std::size_t s = 0; s < backwards.size(); ++s) backwards[s] = backwards.size() - 1 - s;
    if (const auto reordered = donor::reorderStreams(bytes, header, backwards)) FUZZ_CHECK(reordered->size() == size);

    // A header from the data: where built, it ends where the data begins.
    donor::DataHeaderOptions options;
    options.pcm = donor::PcmFormat{8000, 1, 16};
    const donor::DataHeader fromData = donor::headerFromData(target, profile, options);
    FUZZ_CHECK(fromData.built == fromData.reasons.empty());
    if (fromData.built) {
        // At the data's LIST movi, or at its first chunk with the list header put back.
        FUZZ_CHECK(profile.recognised && fromData.bytes.size() == profile.file.movis.front().offset);
    }
    return 0;
}
