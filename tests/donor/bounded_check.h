// The fit check's examination of a target taken from its indexes (what copy runs)
// against the walk of the whole file: the same data chunks, indexes and evidence, and
// the same findings for each donor. Shared by the table of built files and that of real
// writers' files.
#ifndef QUELLOR_TESTS_DONOR_BOUNDED_CHECK_H
#define QUELLOR_TESTS_DONOR_BOUNDED_CHECK_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/donor/fit_check.h"

namespace quellor::test {

using donor::FitResult;
using donor::Finding;
using donor::StreamEvidence;
using donor::TargetProfile;

inline std::string findingsText(const FitResult& result) {
    std::string text = donor::fitCode(result.fit);
    for (const Finding& f : result.findings) text += std::string("\n") + donor::codeText(f.code) + ": " + f.message;
    return text;
}

inline void expectSameData(const avi::AviFile& bounded, const avi::AviFile& walked, const std::string& label) {
    ASSERT_EQ(bounded.data.size(), walked.data.size()) << label;
    for (std::size_t s = 0; s < walked.data.size(); ++s) {
        const avi::StreamData &b = bounded.data[s], &w = walked.data[s];
        const std::string at = label + ", stream " + std::to_string(s);
        EXPECT_EQ(b.chunks, w.chunks) << at;
        EXPECT_EQ(b.bytes, w.bytes) << at;
        EXPECT_EQ(b.byKind, w.byKind) << at;
        EXPECT_EQ(b.firstOffset, w.firstOffset) << at;
        EXPECT_EQ(b.lastOffset, w.lastOffset) << at;
        EXPECT_EQ(b.maxChunkSize, w.maxChunkSize) << at;
        EXPECT_EQ(b.keyFrames, w.keyFrames) << at;
        EXPECT_EQ(b.chunksInFirstRiff, w.chunksInFirstRiff) << at;
        EXPECT_EQ(b.paletteChanges, w.paletteChanges) << at;
        ASSERT_EQ(b.list.size(), w.list.size()) << at;
        for (std::size_t i = 0; i < w.list.size(); ++i) {
            ASSERT_EQ(b.list[i].offset(), w.list[i].offset()) << at << ", chunk " << i;
            ASSERT_EQ(b.list[i].size, w.list[i].size) << at << ", chunk " << i;
            ASSERT_EQ(b.list[i].flags, w.list[i].flags) << at << ", chunk " << i;
        }
        ASSERT_EQ(b.standardIndexes.size(), w.standardIndexes.size()) << at;
        for (std::size_t i = 0; i < w.standardIndexes.size(); ++i) {
            EXPECT_EQ(b.standardIndexes[i].offset, w.standardIndexes[i].offset) << at;
            EXPECT_EQ(b.standardIndexes[i].entries, w.standardIndexes[i].entries) << at;
        }
    }
    ASSERT_EQ(bounded.movis.size(), walked.movis.size()) << label;
    for (std::size_t m = 0; m < walked.movis.size(); ++m) {
        EXPECT_EQ(bounded.movis[m].offset, walked.movis[m].offset) << label;
        EXPECT_EQ(bounded.movis[m].realSize, walked.movis[m].realSize) << label;
    }
    EXPECT_EQ(bounded.riffs.size(), walked.riffs.size()) << label;
    EXPECT_EQ(bounded.idx1.entries, walked.idx1.entries) << label;
    EXPECT_EQ(bounded.idx1.matched, walked.idx1.matched) << label;
    EXPECT_EQ(bounded.tree.size(), walked.tree.size()) << label;
}

// Examines the target in `source` both ways: the bounded one must have taken
// `fromIndex` movi lists from their indexes (the rest walked), and agree with the walk.
inline void expectBoundedAsWalked(avi::ByteSource& source, const std::vector<avi::AviFile>& donors,
                                  std::size_t fromIndex, const std::string& label) {
    avi::ReadOptions byIndex;
    byIndex.dataFromIndex = true;
    const TargetProfile bounded = donor::examineTarget(source, "target.avi", byIndex);
    const TargetProfile walked = donor::examineTarget(source, "target.avi");
    EXPECT_EQ(bounded.file.moviListsFromIndex, fromIndex) << label;
    EXPECT_EQ(walked.file.moviListsFromIndex, 0u) << label;
    EXPECT_EQ(bounded.recognised, walked.recognised) << label;
    EXPECT_EQ(bounded.message, walked.message) << label;
    EXPECT_EQ(bounded.dataStart, walked.dataStart) << label;
    expectSameData(bounded.file, walked.file, label);
    ASSERT_EQ(bounded.streams.size(), walked.streams.size()) << label;
    for (std::size_t s = 0; s < walked.streams.size(); ++s) {
        const StreamEvidence &b = bounded.streams[s], &w = walked.streams[s];
        EXPECT_EQ(b.kind, w.kind) << label;
        EXPECT_EQ(b.chunkId, w.chunkId) << label;
        EXPECT_EQ(b.video.coding, w.video.coding) << label;
        EXPECT_EQ(b.video.width, w.video.width) << label;
        EXPECT_EQ(b.framesProbed, w.framesProbed) << label;
        EXPECT_EQ(b.audio, w.audio) << label;
        EXPECT_EQ(b.sizes, w.sizes) << label;
    }
    for (std::size_t d = 0; d < donors.size(); ++d) {
        EXPECT_EQ(findingsText(donor::checkFit(donors[d], bounded)), findingsText(donor::checkFit(donors[d], walked)))
            << label << ", donor " << d;
    }
}

}  // namespace quellor::test

#endif
