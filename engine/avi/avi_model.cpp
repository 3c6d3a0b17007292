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

void ChunkList::push(std::uint64_t offset, std::uint32_t size, std::uint16_t flags) {
    DataChunk chunk;
    chunk.offsetLow = static_cast<std::uint32_t>(offset);
    chunk.offsetHigh = static_cast<std::uint16_t>(offset >> 32);
    chunk.flags = flags;
    chunk.size = size;
    chunks_.push_back(chunk);
}

std::size_t ChunkList::find(std::uint64_t offset) const {
    const auto at = std::lower_bound(chunks_.begin(), chunks_.end(), offset,
                                     [](const DataChunk& chunk, std::uint64_t value) { return chunk.offset() < value; });
    return at != chunks_.end() && at->offset() == offset ? static_cast<std::size_t>(at - chunks_.begin())
                                                         : chunks_.size();
}

std::size_t ChunkList::find(std::uint64_t offset, std::size_t& hint) const {
    if (hint < chunks_.size() && chunks_[hint].offset() == offset) return hint++;
    const std::size_t at = find(offset);
    if (at < chunks_.size()) hint = at + 1;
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
