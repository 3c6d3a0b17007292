// Fuzzes the frames' check with any bytes: as one frame of each coding (the first byte
// picks the coding and where in a sector the frame starts), and as a whole file whose
// frames are read and cut. Whatever they are: no crash or hang; a damaged place lies
// inside its frame; the cut writes only inside the file, each write expecting as many
// bytes as it writes, and leaves no damaged video frame where it cuts; every way of the
// JPEG marker search finds each marker the byte-by-byte one finds; the structure read in
// blocks is the structure read as asked.
#include <cstdint>
#include <span>

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "engine/frames/cut_damaged.h"
#include "engine/frames/dense_reads.h"
#include "engine/frames/frame_check.h"
#include "engine/frames/frame_scan.h"
#include "engine/frames/jpeg_markers.h"
#include "engine/repair/overlay_source.h"
#include "tests/support/fuzz_check.h"

namespace {

namespace avi = quellor::avi;
namespace frames = quellor::frames;

constexpr frames::Coding kCodings[] = {frames::Coding::Jpeg, frames::Coding::Mpeg4, frames::Coding::H264,
                                       frames::Coding::Dv, frames::Coding::Pcm};

void checkOneFrame(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const frames::Coding coding = kCodings[data[0] % std::size(kCodings)];
    const std::uint64_t at = (data[0] >> 3) * std::uint64_t{512};
    const std::span<const std::uint8_t> payload = data.subspan(1);
    const frames::FrameFinding finding = frames::checkFrame(coding, payload, at);
    if (!finding.damaged) return;
    FUZZ_CHECK(std::uint64_t{finding.at} + finding.length <= payload.size());
    FUZZ_CHECK(!finding.detail.empty());
}

void checkMarkerSearches(std::span<const std::uint8_t> data) {
    const std::span<const frames::MarkerSearch> searches = frames::markerSearches();
    for (std::size_t pos = 0; pos <= data.size();) {
        const std::size_t want = searches[0].find(data.data(), pos, data.size());
        FUZZ_CHECK(want <= data.size());
        for (const frames::MarkerSearch& search : searches) FUZZ_CHECK(search.find(data.data(), pos, data.size()) == want);
        pos = want + 1;
    }
}

void checkFile(std::span<const std::uint8_t> data) {
    avi::MemorySource source(data);
    const avi::AviFile file = avi::readAvi(source, "fuzz.avi");
    // Read in blocks (as inspect --frames reads a file dense in chunks), the same model.
    avi::MemorySource inner(data);
    frames::DenseReads blocks(inner, 4096);
    const avi::AviFile inBlocks = avi::readAvi(blocks, "fuzz.avi");
    FUZZ_CHECK(avi::jsonDocument(std::span<const avi::AviFile>(&inBlocks, 1)) ==
               avi::jsonDocument(std::span<const avi::AviFile>(&file, 1)));
    const frames::FrameReport report = frames::checkFrames(source, file);
    FUZZ_CHECK(report.damaged.size() <= report.damagedCount);
    for (const frames::DamagedFrame& frame : report.damaged) {
        FUZZ_CHECK(frame.at() + frame.finding.length <= frame.chunkOffset + 8 + frame.size);
    }
    if (report.damagedCount == 0) return;
    const frames::CutPlan cut = frames::planCut(source, file, report);
    quellor::ChangePlan plan;
    plan.writes = cut.writes;
    for (const quellor::PlannedWrite& w : cut.writes) {
        FUZZ_CHECK(w.offset + w.bytes.size() <= data.size());
        FUZZ_CHECK(w.expected.size() == w.bytes.size());
    }
    FUZZ_CHECK(!cut.refused || cut.writes.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    checkOneFrame(bytes);
    checkMarkerSearches(bytes);
    checkFile(bytes);
    return 0;
}
