#include "engine/avi/structure_report.h"

#include "engine/avi/diagnosis.h"
#include "engine/json/json_writer.h"
#include "platform/text/number_text.h"

namespace quellor::avi {

namespace {

using text::decimal;

using json::JsonWriter;

void field(JsonWriter& j, const Field32& f) {
    if (f.present()) j.number(f.value);
    else j.null();
}

void offset(JsonWriter& j, std::uint64_t value) {
    if (value == kNoOffset) j.null();
    else j.number(value);
}

void streamJson(JsonWriter& j, const AviFile& file, std::size_t i) {
    const StreamInfo* stream = i < file.streams.size() ? &file.streams[i] : nullptr;
    const StreamData empty;
    const StreamData& data = i < file.data.size() ? file.data[i] : empty;
    j.beginObject();
    j.key("index");
    j.number(i);
    j.key("type");
    if (stream != nullptr) j.string(fourCCText(stream->header.type));
    else j.null();
    j.key("handler");
    if (stream != nullptr) j.string(fourCCText(stream->header.handler));
    else j.null();
    j.key("header_frames");
    if (stream != nullptr) field(j, stream->header.length);
    else j.null();
    j.key("scale");
    if (stream != nullptr) field(j, stream->header.scale);
    else j.null();
    j.key("rate");
    if (stream != nullptr) field(j, stream->header.rate);
    else j.null();
    j.key("sample_size");
    if (stream != nullptr) field(j, stream->header.sampleSize);
    else j.null();
    j.key("suggested_buffer_size");
    if (stream != nullptr) field(j, stream->header.suggestedBufferSize);
    else j.null();
    j.key("format");
    if (stream != nullptr && stream->hasVideoFormat) {
        j.beginObject();
        j.key("compression");
        j.string(fourCCText(stream->video.compression));
        j.key("width");
        j.number(stream->video.width);
        j.key("height");
        j.number(stream->video.height);
        j.key("bit_count");
        j.number(stream->video.bitCount);
        j.endObject();
    } else if (stream != nullptr && stream->hasAudioFormat) {
        j.beginObject();
        j.key("format_tag");
        j.number(stream->audio.formatTag);
        j.key("channels");
        j.number(stream->audio.channels);
        j.key("samples_per_sec");
        j.number(stream->audio.samplesPerSec);
        j.key("avg_bytes_per_sec");
        j.number(stream->audio.avgBytesPerSec);
        j.key("block_align");
        j.number(stream->audio.blockAlign);
        j.key("bits_per_sample");
        j.number(stream->audio.bitsPerSample);
        j.endObject();
    } else {
        j.null();
    }
    if (stream != nullptr && !stream->name.empty()) {
        j.name("name", stream->name);
    } else {
        j.key("name");
        j.null();
    }
    j.key("data_chunks");
    j.number(data.chunks);
    j.key("data_bytes");
    j.number(data.bytes);
    j.key("empty_chunks");
    j.number(data.emptyChunks);
    j.key("data_length");
    if (stream != nullptr) j.number(dataLength(*stream, data));
    else j.number(data.chunks);
    j.key("first_offset");
    offset(j, data.firstOffset);
    j.key("last_offset");
    offset(j, data.lastOffset);
    j.key("max_chunk_size");
    j.number(data.maxChunkSize);
    j.key("key_frames");
    j.number(data.keyFrames);
    j.key("ix_chunks");
    j.number(data.standardIndexes.size());
    j.key("odml_index");
    if (stream != nullptr && stream->superIndex.present()) {
        const SuperIndex& index = stream->superIndex;
        j.beginObject();
        j.key("offset");
        j.number(index.offset);
        j.key("entries");
        j.number(index.entries.size());
        j.key("capacity");
        j.number(index.capacity);
        j.key("outside");
        j.number(index.outside);
        j.key("foreign");
        j.number(index.foreign);
        j.key("unlisted");
        j.number(index.unlisted);
        j.endObject();
    } else {
        j.null();
    }
    j.endObject();
}

const char* whereText(DamagedRange::Where where) {
    switch (where) {
    case DamagedRange::Where::Header: return "header";
    case DamagedRange::Where::AfterHeader: return "after_header";
    case DamagedRange::Where::Data: return "data";
    case DamagedRange::Where::TopLevel: return "top_level";
    }
    return "top_level";
}

void fileJson(JsonWriter& j, const AviFile& file, const std::function<void(JsonWriter&)>& frames) {
    j.beginObject();
    j.key("format_version");
    j.number(kInspectFormatVersion);
    j.name("path", file.path);
    j.key("size");
    if (file.openFailed) j.null();
    else j.number(file.fileSize);
    j.key("header_length");
    if (file.hasLeadingFields) j.number(file.headerLength);
    else j.null();
    j.key("healthy");
    j.boolean(file.healthy());
    j.key("verdict");
    j.string(verdictCode(file.verdict));
    j.key("verdict_message");
    j.string(verdictMessage(file.verdict));

    j.key("main_header");
    if (file.mainHeader.offset != kNoOffset) {
        const MainHeader& m = file.mainHeader;
        j.beginObject();
        j.key("offset");
        j.number(m.offset);
        j.key("micro_sec_per_frame");
        field(j, m.microSecPerFrame);
        j.key("total_frames");
        field(j, m.totalFrames);
        j.key("streams");
        field(j, m.streams);
        j.key("suggested_buffer_size");
        field(j, m.suggestedBufferSize);
        j.key("width");
        field(j, m.width);
        j.key("height");
        field(j, m.height);
        j.endObject();
    } else {
        j.null();
    }
    j.key("odml_total_frames");
    field(j, file.odmlTotalFrames);

    j.key("streams");
    j.beginArray();
    const std::size_t count = std::max(file.streams.size(), file.data.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= file.streams.size() && file.data[i].chunks == 0 && file.data[i].standardIndexes.empty()) continue;
        streamJson(j, file, i);
    }
    j.endArray();

    j.key("riff");
    j.beginArray();
    for (const RiffSegment& riff : file.riffs) {
        j.beginObject();
        j.key("type");
        j.string(fourCCText(riff.formType));
        j.key("offset");
        j.number(riff.offset);
        j.key("claimed_size");
        j.number(riff.claimedSize.value);
        j.key("real_size");
        j.number(riff.realSize);
        j.endObject();
    }
    j.endArray();

    j.key("movi");
    j.beginArray();
    for (const MoviList& movi : file.movis) {
        j.beginObject();
        j.key("offset");
        j.number(movi.offset);
        j.key("header_found");
        j.boolean(movi.headerFound);
        j.key("claimed_size");
        field(j, movi.claimedSize);
        j.key("real_size");
        j.number(movi.realSize);
        j.endObject();
    }
    j.endArray();

    j.key("index");
    j.beginObject();
    j.key("idx1_entries");
    j.number(file.idx1.entries);
    j.key("idx1_matched");
    j.number(file.idx1.matched);
    j.key("odml_entries");
    j.number(file.superIndexEntries());
    j.key("ix_chunks");
    j.number(file.standardIndexChunks);
    j.endObject();

    j.key("truncated_at");
    offset(j, file.truncation.offset);

    j.key("damaged");
    j.beginArray();
    for (const DamagedRange& range : file.damaged) {
        j.beginObject();
        j.key("offset");
        j.number(range.offset);
        j.key("length");
        j.number(range.length);
        j.key("where");
        j.string(whereText(range.where));
        // What it took, as idx1 places it, and where reading went on with what it kept.
        j.key("lost");
        j.beginArray();
        for (const LostChunk& chunk : file.lostChunks) {
            if (chunk.offset < range.offset || chunk.offset - range.offset >= range.length) continue;
            j.beginObject();
            j.key("offset");
            j.number(chunk.offset);
            j.name("id", fourCCText(chunk.id));
            j.key("size");
            j.number(chunk.size);
            j.endObject();
        }
        j.endArray();
        j.key("resumes_at");
        if (range.offset + range.length < file.fileSize) j.number(range.offset + range.length);
        else j.null();
        j.endObject();
    }
    j.endArray();

    j.key("damaged_sizes");
    j.beginArray();
    for (const PinnedSize& pinned : file.pinnedSizes) {
        j.beginObject();
        j.key("offset");
        j.number(pinned.offset);
        j.name("id", fourCCText(pinned.id));
        j.key("claimed");
        j.number(pinned.claimed);
        j.key("size");
        j.number(pinned.size);
        j.key("evidence");
        j.string(kindOf(pinned.by).code);
        j.endObject();
    }
    j.endArray();

    j.key("joined");
    j.beginArray();
    for (const JoinedRecording& joined : file.joined) {
        j.beginObject();
        j.key("offset");
        j.number(joined.offset);
        j.key("length");
        j.number(joined.length);
        j.key("same_streams");
        j.boolean(joined.sameStreams);
        j.key("set_aside");
        j.boolean(joined.setAside);
        j.key("streams");
        j.string(joined.streams);
        j.key("differs");
        if (joined.differs.empty()) j.null();
        else j.string(joined.differs);
        j.endObject();
    }
    j.endArray();

    j.key("problems");
    j.beginArray();
    for (const Problem& problem : file.problems) {
        j.beginObject();
        j.key("code");
        j.string(codeText(problem.code));
        j.key("message");
        j.string(problem.message);
        j.endObject();
    }
    j.endArray();
    j.key("frames");
    if (frames) frames(j);
    else j.null();
    j.endObject();
}

std::string streamLine(const AviFile& file, std::size_t i) {
    const StreamData empty;
    const StreamData& data = i < file.data.size() ? file.data[i] : empty;
    std::string line = "    " + decimal(i) + " ";
    if (i < file.streams.size()) {
        const StreamInfo& stream = file.streams[i];
        const StreamHeader& h = stream.header;
        line += fourCCText(h.type) + " " + quotedFourCC(h.handler) + " rate " + decimal(h.rate.value) + "/" + decimal(h.scale.value);
        if (stream.hasVideoFormat) {
            line += ", " + quotedFourCC(stream.video.compression) + " " + decimal(stream.video.width) + "x" +
                    decimal(stream.video.height);
        } else if (stream.hasAudioFormat) {
            line += ", format " + decimal(stream.audio.formatTag) + " " + decimal(stream.audio.channels) + " ch " +
                    decimal(stream.audio.samplesPerSec) + " Hz block " + decimal(stream.audio.blockAlign);
        }
        line += ": header " + decimal(h.length.value) + ", data " + decimal(dataLength(stream, data));
    } else {
        line += "(not in the header): data " + decimal(data.chunks);
    }
    line += " (" + decimal(data.chunks) + " chunks, " + decimal(data.bytes) + " bytes";
    if (data.firstOffset != kNoOffset) line += ", at " + decimal(data.firstOffset) + " to " + decimal(data.lastOffset);
    if (data.keyFrames > 0) line += ", " + decimal(data.keyFrames) + " key frames";
    line += ")";
    return line;
}

}  // namespace

InspectJson::InspectJson(std::string& out) : writer_(out) { writer_.beginArray(); }

void InspectJson::add(const AviFile& file, const std::function<void(JsonWriter&)>& frames) {
    fileJson(writer_, file, frames);
}

void InspectJson::finish(std::string& out) {
    writer_.endArray();
    out += '\n';
}

std::string jsonDocument(std::span<const AviFile> files) {
    std::string out;
    InspectJson document(out);
    for (const AviFile& file : files) document.add(file);
    document.finish(out);
    return out;
}

std::vector<std::string> reportLines(const AviFile& file, const std::string& named) {
    std::vector<std::string> lines;
    lines.push_back(file.path);
    if (file.openFailed) {
        lines.push_back("  problem cannot_open: " + file.problems.front().message);
        lines.push_back("  verdict: " + verdictMessage(file.verdict, named));
        return lines;
    }
    lines.push_back("  " + decimal(file.fileSize) + " bytes, header length " +
                    (file.hasLeadingFields ? decimal(file.headerLength) : std::string("unknown")));
    lines.push_back("  chunks:");
    for (const TreeNode& node : file.tree) {
        std::string line(static_cast<std::size_t>(4 + 2 * node.depth), ' ');
        line += fourCCText(node.id);
        if (node.isList) {
            line += ' ';
            line += quotedFourCC(node.listType);
        }
        line += " at " + decimal(node.offset) + ", " + decimal(node.size) + " bytes";
        lines.push_back(line);
    }
    if (file.tree.size() >= kMaxTreeNodes) lines.push_back("    (more chunks not shown)");
    lines.push_back("  streams (header against data):");
    const std::size_t count = std::max(file.streams.size(), file.data.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= file.streams.size() && file.data[i].chunks == 0) continue;
        lines.push_back(streamLine(file, i));
    }
    if (file.mainHeader.totalFrames.present()) {
        lines.push_back("  avih: " + decimal(file.mainHeader.totalFrames.value) + " frames, " +
                        decimal(file.mainHeader.streams.value) + " streams");
    }
    if (file.odmlTotalFrames.present()) lines.push_back("  dmlh: " + decimal(file.odmlTotalFrames.value) + " frames");
    for (const RiffSegment& riff : file.riffs) {
        lines.push_back("  RIFF " + quotedFourCC(riff.formType) + " at " + decimal(riff.offset) + ": claims " +
                        decimal(riff.claimedSize.value) + " bytes, spans " + decimal(riff.realSize));
    }
    for (const MoviList& movi : file.movis) {
        lines.push_back(std::string("  movi at ") + decimal(movi.offset) +
                        (movi.headerFound ? ": claims " + decimal(movi.claimedSize.value) + " bytes, spans "
                                          : " (no LIST header): spans ") +
                        decimal(movi.realSize));
    }
    std::string index = "  index: ";
    index += file.idx1.present() ? "idx1 " + decimal(file.idx1.entries) + " entries (" + decimal(file.idx1.matched) +
                                       " match their chunks)"
                                 : std::string("no idx1");
    index += "; OpenDML indx " + decimal(file.superIndexEntries()) + " entries, " + decimal(file.standardIndexChunks) +
             " ix## chunks";
    lines.push_back(index);
    if (file.problems.empty()) {
        lines.push_back("  problems: none");
    } else {
        lines.push_back("  problems:");
        for (const Problem& problem : file.problems) lines.push_back("    " + std::string(codeText(problem.code)) + ": " + problem.message);
    }
    lines.push_back("  verdict: " + verdictMessage(file.verdict, named));
    // The verdict weighs the header against the chunks; what the frames hold was not read.
    if (file.verdict == Verdict::Healthy) lines.emplace_back(kFramesNotRead);
    return lines;
}

}  // namespace quellor::avi
