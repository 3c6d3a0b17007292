// The reader on a file's reads in flight together, through the scripted file functions:
// every chunk header it counts is one it read itself, whatever the indexes say; the
// headers an index names go in batches; and any one read of a batch may fail, once (the
// walk reads those bytes again when it gets there) or every time (a bad sector: the
// same model as reading one at a time gives).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "tests/support/avi_builder.h"
#include "tests/support/scripted_file_api.h"
#include "tests/support/test_support.h"

namespace quellor::avi {
namespace {

using test::FileCall;

// The damage table, an OpenDML file of three RIFFs, an AVI 1.0 file with idx1, and one
// without any index whose chunk sizes repeat; each large enough for several batches.
std::vector<test::NamedAvi> files() {
    std::vector<test::NamedAvi> all = test::damageTable();
    test::AviBuilder opendml;
    opendml.video().audio().openDml(8).interleaved(100, {3000, 500});
    opendml.newRiff().interleaved(100, {2900, 400}).newRiff().interleaved(40, {3100, 500});
    all.push_back({"opendml_three_riffs", opendml.build().bytes()});
    test::AviBuilder plain;
    plain.video().audio().interleaved(200, {1500, 6000});
    all.push_back({"idx1_200_rounds", plain.build().bytes()});
    test::AviBuilder unindexed;
    unindexed.video().audio().withoutIdx1().interleaved(200, {1500, 6000});
    all.push_back({"no_index_200_rounds", unindexed.build().bytes()});
    // As ffmpeg interleaves 25 frames a second with audio chunks of 1024 samples at
    // 48 kHz: two audio chunks after most frames, one after every eighth, the headers
    // too far apart to share a read. Every short run of strides repeats for a while and
    // then slips, and a forecast that follows one reads in vain.
    test::AviBuilder uneven;
    uneven.video().audio().withoutIdx1();
    for (int frame = 0; frame < 320; ++frame) uneven.chunks(0, 1, 20000).chunks(1, frame % 8 == 7 ? 1 : 2, 4100);
    all.push_back({"no_index_uneven_interleave", uneven.build().bytes()});
    return all;
}

std::string documentOf(const AviFile& file) { return jsonDocument(std::span<const AviFile>(&file, 1)); }

AviFile readInMemory(const test::NamedAvi& file) {
    MemorySource source(file.bytes);
    return readAvi(source, file.name);
}

AviFile readThrough(test::ScriptedFileApi& api, const test::NamedAvi& file) {
    api.files[file.name].bytes = file.bytes;
    FileSource source(file.name, api);
    AviFile model = readAvi(source, file.name);
    source.close();
    return model;
}

// The ranges the scripted file functions were asked to read, from their calls.
std::vector<std::pair<std::uint64_t, std::uint64_t>> rangesRead(const test::ScriptedFileApi& api) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const std::string& call : api.calls) {
        if (!call.starts_with("read ")) continue;
        std::istringstream words(call);
        std::string verb, path, at;
        std::uint64_t count = 0, offset = 0;
        words >> verb >> path >> count >> at >> offset;
        ranges.emplace_back(offset, offset + count);
    }
    return ranges;
}

void expectCleanUse(const test::ScriptedFileApi& api, const std::string& label) {
    EXPECT_TRUE(api.misuse.empty()) << label << ": " << (api.misuse.empty() ? "" : api.misuse.front());
    EXPECT_EQ(api.openHandles(), 0) << label << ": the file and its events closed";
    EXPECT_EQ(api.readsRunning(), 0u) << label << ": every read waited for";
}

TEST(AviBatchedReadsTest, EveryChunkCountedWasReadByTheWalkAndTheModelIsTheSame) {
    for (const test::NamedAvi& file : files()) {
        SCOPED_TRACE(file.name);
        test::ScriptedFileApi api;
        const AviFile model = readThrough(api, file);
        expectCleanUse(api, file.name);
        EXPECT_EQ(documentOf(model), documentOf(readInMemory(file)));
        const auto ranges = rangesRead(api);
        for (std::size_t s = 0; s < model.data.size(); ++s) {
            const ChunkList& list = model.data[s].list;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::uint64_t at = list[i].offset();
                const bool read = std::any_of(ranges.begin(), ranges.end(),
                                              [at](const auto& r) { return r.first <= at && at + 8 <= r.second; });
                EXPECT_TRUE(read) << "stream " << s << " chunk " << i << " at " << at << " counted unread";
            }
        }
    }
}

// The headers an index names go in batches, and where no index names them, those that
// chunk sizes repeating foretell, however unevenly the streams interleave.
TEST(AviBatchedReadsTest, ForetoldHeadersAreReadInBatches) {
    for (const char* name :
         {"opendml_three_riffs", "idx1_200_rounds", "no_index_200_rounds", "no_index_uneven_interleave"}) {
        SCOPED_TRACE(name);
        for (const test::NamedAvi& file : files()) {
            if (file.name != name) continue;
            for (const bool endAtOnce : {false, true}) {
                test::ScriptedFileApi api;
                api.readsEndAtOnce = endAtOnce;
                const AviFile model = readThrough(api, file);
                expectCleanUse(api, name);
                EXPECT_EQ(model.healthy(), !file.name.starts_with("no_index"));
                if (!endAtOnce) {
                    EXPECT_EQ(api.mostRunning(), FileSource::kInFlight);
                }
                const std::uint64_t chunks = model.data[0].chunks + model.data[1].chunks;
                // A read per chunk at most, and far fewer calls that wait one at a time.
                EXPECT_LE(static_cast<std::uint64_t>(api.made(FileCall::Read)), chunks) << endAtOnce;
            }
        }
    }
}

// For each read call in turn, whether it went out in a batch with others: the reads
// started one after another before the first outcome was asked for.
std::vector<bool> inBatch(const test::ScriptedFileApi& api) {
    std::vector<bool> batched;
    std::size_t run = 0;
    auto close = [&] {
        for (std::size_t i = 0; i < run; ++i) batched.push_back(run > 1);
        run = 0;
    };
    for (const std::string& call : api.calls) {
        if (call.starts_with("read ")) ++run;
        else close();
    }
    close();
    return batched;
}

// Each read in turn fails once, as it starts or when its outcome comes. A read of a
// batch was read ahead: what the walk needs of it, it reads again, and the model is the
// same. A read made alone may be one the walk needed there and then, which ends it.
TEST(AviBatchedReadsTest, AnyOneReadOfABatchFailingOnceChangesNothing) {
    for (const test::NamedAvi& file : files()) {
        if (file.name != "opendml_three_riffs" && file.name != "idx1_200_rounds" && file.name != "no_index_200_rounds" &&
            file.name != "garbage_in_movi") {
            continue;
        }
        SCOPED_TRACE(file.name);
        test::ScriptedFileApi clean;
        const std::string want = documentOf(readThrough(clean, file));
        const std::vector<bool> batched = inBatch(clean);
        ASSERT_EQ(batched.size(), static_cast<std::size_t>(clean.made(FileCall::Read)));
        ASSERT_EQ(clean.made(FileCall::Wait), clean.made(FileCall::Read));  // one outcome for each
        int aheadFailed = 0;
        for (const FileCall call : {FileCall::Read, FileCall::Wait}) {
            for (int nth = 1; nth <= clean.made(call); ++nth) {
                const std::string label = std::string(call == FileCall::Read ? "read" : "wait") + " #" + std::to_string(nth);
                test::ScriptedFileApi api;
                api.faults = {{call, nth, ERROR_IO_DEVICE, 3}};
                const AviFile model = readThrough(api, file);
                expectCleanUse(api, label);
                if (batched[static_cast<std::size_t>(nth - 1)]) {
                    ++aheadFailed;
                    EXPECT_EQ(documentOf(model), want) << label;
                } else if (model.readFailed) {
                    EXPECT_EQ(model.readError, static_cast<DWORD>(ERROR_IO_DEVICE)) << label;
                } else {
                    EXPECT_EQ(documentOf(model), want) << label;
                }
            }
        }
        if (file.name != "garbage_in_movi") {
            EXPECT_GT(aheadFailed, 0) << "reads went out in batches";
        }
    }
}

// Reads one at a time, each failing where it would cross a bad byte.
class BadSectorSource final : public ByteSource {
public:
    BadSectorSource(const test::Bytes& bytes, std::uint64_t bad) : bytes_(bytes), bad_(bad) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
        got = 0;
        const std::uint64_t end = std::min<std::uint64_t>(offset + count, bytes_.size());
        if (offset <= bad_ && bad_ < end) return false;
        if (offset >= end) return true;
        got = static_cast<std::uint32_t>(end - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), got, buffer);
        return true;
    }
    DWORD error() const override { return ERROR_IO_DEVICE; }

private:
    const test::Bytes& bytes_;
    std::uint64_t bad_;
};

TEST(AviBatchedReadsTest, ABadSectorGivesTheModelThatReadingOneAtATimeGives) {
    for (const test::NamedAvi& file : files()) {
        if (file.name != "opendml_three_riffs" && file.name != "idx1_200_rounds") continue;
        SCOPED_TRACE(file.name);
        const AviFile clean = readInMemory(file);
        // Under chunk headers of each stream, the ix## chunks and idx1, and the header.
        std::set<std::uint64_t> places = {20, clean.idx1.present() ? clean.idx1.offset + 8 + 16 * 50 : 30};
        for (const StreamData& data : clean.data) {
            for (std::size_t i = 0; i < data.list.size(); i += 97) places.insert(data.list[i].offset() + 4);
            for (const StandardIndex& ix : data.standardIndexes) places.insert(ix.offset + 40);
        }
        for (const std::uint64_t bad : places) {
            const std::string label = "bad byte at " + std::to_string(bad);
            BadSectorSource oneAtATime(file.bytes, bad);
            const std::string want = documentOf(readAvi(oneAtATime, file.name));
            test::ScriptedFileApi api;
            api.badBytes = {bad};
            const AviFile model = readThrough(api, file);
            expectCleanUse(api, label);
            EXPECT_EQ(documentOf(model), want) << label;
        }
    }
}

}  // namespace
}  // namespace quellor::avi
