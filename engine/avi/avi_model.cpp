#include "engine/avi/avi_model.h"

#include <algorithm>

#include "engine/avi/diagnosis.h"

namespace quellor::avi {

FourCC makeFourCC(const char (&text)[5]) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]), static_cast<std::uint8_t>(text[2]),
            static_cast<std::uint8_t>(text[3])};
}

std::string fourCCText(const FourCC& code) { return std::string(code.begin(), code.end()); }

std::string quotedFourCC(const FourCC& code) {
    std::string text(1, '\'');
    text.append(code.begin(), code.end());
    text += '\'';
    return text;
}

std::string fourCCBytes(const FourCC& code) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : code) {
        if (!text.empty()) text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

void ChunkList::addBlock() {
    blocks_.emplace_back();
    if (blocks_.size() > 1) blocks_.back().reserve(kBlock);
}

std::size_t ChunkList::find(std::uint64_t offset) const {
    // The last block whose first chunk is not past offset, then the chunk within it.
    const auto block = std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                                        [](std::uint64_t value, const std::vector<DataChunk>& b) {
                                            return value < b.front().offset();
                                        });
    if (block == blocks_.begin()) return size_;
    const std::vector<DataChunk>& chunks = *(block - 1);
    const auto at = std::lower_bound(chunks.begin(), chunks.end(), offset,
                                     [](const DataChunk& chunk, std::uint64_t value) { return chunk.offset() < value; });
    if (at == chunks.end() || at->offset() != offset) return size_;
    return static_cast<std::size_t>(block - 1 - blocks_.begin()) * kBlock + static_cast<std::size_t>(at - chunks.begin());
}

std::size_t ChunkList::findFrom(std::uint64_t offset, std::size_t& hint) const {
    const std::size_t at = find(offset);
    if (at < size_) hint = at + 1;
    return at;
}

bool isVideo(const StreamInfo& stream) { return stream.header.type == makeFourCC("vids"); }
bool isAudio(const StreamInfo& stream) { return stream.header.type == makeFourCC("auds"); }

std::uint64_t dataLength(const StreamInfo& stream, const StreamData& data) {
    if (!isAudio(stream) || stream.header.sampleSize.value == 0) return data.chunks;
    const std::uint32_t block = stream.hasAudioFormat && stream.audio.blockAlign != 0 ? stream.audio.blockAlign
                                                                                        : stream.header.sampleSize.value;
    return data.bytes / block;
}

bool AviFile::healthy() const {
    return std::all_of(problems.begin(), problems.end(), [](const Problem& p) { return leavesClipWhole(p.code); });
}

bool AviFile::isOpenDml() const {
    if (odmlTotalFrames.present() || riffs.size() > 1) return true;
    return std::any_of(streams.begin(), streams.end(), [](const StreamInfo& s) { return s.superIndex.present(); });
}

std::uint64_t AviFile::superIndexEntries() const {
    std::uint64_t total = 0;
    for (const StreamInfo& stream : streams) total += stream.superIndex.entries.size();
    return total;
}

}  // namespace quellor::avi
