// Fuzzes the AVI structure reader with any bytes as a whole file. Whatever they are:
// no crash or hang; everything the model points at lies inside the file; what it keeps
// stays within its caps (the fuzzer's memory limit catches a size trusted to allocate);
// a second read gives the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>

#include "engine/avi/avi_reader.h"
#include "engine/avi/diagnosis.h"
#include "engine/avi/structure_report.h"
#include "tests/support/fuzz_check.h"

namespace {

namespace avi = quellor::avi;

// Compares in two steps because offset + length could wrap around in 64 bits. Once offset <= size
// holds, size - offset cannot go below zero: with size 100, offset 96 and length 8, 8 <= 4 fails.
void checkInside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    FUZZ_CHECK(offset <= size && length <= size - offset);
}

// An absent field has no place in the file to check; a present one takes 4 bytes.
void checkField(const avi::Field32& field, std::uint64_t size) {
    if (field.present()) checkInside(field.at, 4, size);
}

void checkModel(const avi::AviFile& file, std::uint64_t size) {
    FUZZ_CHECK(file.fileSize == size);
    FUZZ_CHECK(file.streams.size() <= avi::kMaxStreams && file.data.size() <= avi::kMaxStreams);
    FUZZ_CHECK(file.riffs.size() <= avi::kMaxRiffSegments && file.tree.size() <= avi::kMaxTreeNodes);
    FUZZ_CHECK(file.damaged.size() <= avi::kMaxDamagedRanges && file.damaged.size() <= file.damagedCount);
    for (const avi::RiffSegment& riff : file.riffs) {
        checkInside(riff.offset, 8 + riff.realSize, size);
        checkField(riff.claimedSize, size);
    }
    for (const avi::MoviList& movi : file.movis) {
        checkInside(movi.dataStart() - (movi.headerFound ? 4 : 0), movi.realSize, size);
        checkField(movi.claimedSize, size);
    }
    checkField(file.hdrlSize, size);
    checkField(file.odmlTotalFrames, size);
    checkField(file.mainHeader.totalFrames, size);
    for (const avi::StreamInfo& stream : file.streams) {
        checkField(stream.header.length, size);
        checkField(stream.header.suggestedBufferSize, size);
        checkField(stream.superIndex.entriesInUse, size);
        FUZZ_CHECK(stream.superIndex.entries.size() <= avi::kMaxSuperIndexEntries);
        for (const avi::SuperIndexEntry& entry : stream.superIndex.entries) checkInside(entry.at, 16, size);
        FUZZ_CHECK(stream.name.size() <= 256);
    }
    std::uint64_t kept = 0;
    for (const avi::StreamData& data : file.data) {
        FUZZ_CHECK(data.list.size() == data.chunks);  // no input here is large enough to cap the list
        kept += data.list.size();
        FUZZ_CHECK(data.keyFrames <= data.chunks && data.emptyChunks <= data.chunks);
        for (std::size_t i = 0; i < data.list.size(); ++i) checkInside(data.list[i].offset(), 8 + data.list[i].size, size);
        if (data.chunks > 0) {
            checkInside(data.firstOffset, 8, size);
            checkInside(data.lastOffset, 8, size);
        }
        FUZZ_CHECK(data.standardIndexes.size() <= avi::kMaxStandardIndexes);
        for (const avi::StandardIndex& ix : data.standardIndexes) checkInside(ix.offset, 8 + ix.size, size);
    }
    FUZZ_CHECK(kept == file.keptChunks && kept <= size / 8);
    if (file.idx1.present()) checkInside(file.idx1.offset, 8 + file.idx1.entries * 16, size);
    if (file.truncation.present()) {
        checkInside(file.truncation.offset, file.truncation.headerBytes + file.truncation.available, size);
    }
    for (const avi::DamagedRange& range : file.damaged) checkInside(range.offset, range.length, size);
    for (const avi::TreeNode& node : file.tree) checkInside(node.offset, 8, size);

    std::map<std::string, std::size_t> perCode;
    for (const avi::Problem& problem : file.problems) FUZZ_CHECK(++perCode[avi::codeText(problem.code)] <= avi::kMaxProblemsPerCode);
    FUZZ_CHECK(file.healthy() == (file.verdict == avi::Verdict::Healthy));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    avi::MemorySource source(std::span<const std::uint8_t>(data, size));
    std::uint64_t lastProgress = 0;
    avi::ReadOptions options;
    // Progress may repeat a value but not go back, and the total must be the input's size on every
    // call.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        FUZZ_CHECK(total == size && done <= total && done >= lastProgress);
        lastProgress = done;
    };
    const avi::AviFile file = avi::readAvi(source, "fuzz.avi", options);
    checkModel(file, size);
    const std::string document = avi::jsonDocument(std::span(&file, 1));
    FUZZ_CHECK(!avi::reportLines(file).empty());

    // The second read gets a new source and no progress callback, so equal documents also show
    // that reporting progress does not alter the result.
    avi::MemorySource again(std::span<const std::uint8_t>(data, size));
    const avi::AviFile second = avi::readAvi(again, "fuzz.avi");
    FUZZ_CHECK(avi::jsonDocument(std::span(&second, 1)) == document);
    return 0;
}
