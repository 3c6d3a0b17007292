#include "engine/avi/structure_report.h"

#include <cstdio>

#include "engine/avi/diagnosis.h"
#include "platform/text/number_text.h"

namespace quellor::avi {

namespace {

using text::decimal;

// The length of the valid UTF-8 sequence starting at text[i], or 0 when there is none
// (overlong forms, surrogates and values past U+10FFFF are not valid).
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

void appendEscape(std::string& out, unsigned char c) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04X", c);
    out += hex;
}

class Json {
public:
    explicit Json(std::string& out) : out_(out) {}

    void open(char bracket) {
        out_ += bracket;
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) newline();
        out_ += bracket;
        first_ = false;
    }
    void key(const char* name) {
        item();
        out_ += jsonString(name);
        out_ += ": ";
    }
    // An element of an array.
    void item() {
        if (!first_) out_ += ',';
        newline();
        first_ = false;
    }
    void number(std::uint64_t value) { out_ += decimal(value); }
    void signedNumber(std::int64_t value) { out_ += decimal(value); }
    void string(std::string_view text) { out_ += jsonString(text); }
    void boolean(bool value) { out_ += value ? "true" : "false"; }
    void null() { out_ += "null"; }
    void field(const Field32& f) {
        if (f.present()) number(f.value);
        else null();
    }
    void offset(std::uint64_t value) {
        if (value == kNoOffset) null();
        else number(value);
    }

private:
    void newline() {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(depth_) * 2, ' ');
    }

    std::string& out_;
    int depth_ = 0;
    bool first_ = true;
};

void streamJson(Json& j, const AviFile& file, std::size_t i) {
    const StreamInfo* stream = i < file.streams.size() ? &file.streams[i] : nullptr;
    const StreamData empty;
    const StreamData& data = i < file.data.size() ? file.data[i] : empty;
    j.item();
    j.open('{');
    j.key("index");
    j.number(i);
    j.key("type");
    if (stream != nullptr) j.string(fourCCText(stream->header.type));
    else j.null();
    j.key("handler");
    if (stream != nullptr) j.string(fourCCText(stream->header.handler));
    else j.null();
    j.key("header_frames");
    if (stream != nullptr) j.field(stream->header.length);
    else j.null();
    j.key("scale");
    if (stream != nullptr) j.field(stream->header.scale);
    else j.null();
    j.key("rate");
    if (stream != nullptr) j.field(stream->header.rate);
    else j.null();
    j.key("sample_size");
    if (stream != nullptr) j.field(stream->header.sampleSize);
    else j.null();
    j.key("suggested_buffer_size");
    if (stream != nullptr) j.field(stream->header.suggestedBufferSize);
    else j.null();
    j.key("format");
    if (stream != nullptr && stream->hasVideoFormat) {
        j.open('{');
        j.key("compression");
        j.string(fourCCText(stream->video.compression));
        j.key("width");
        j.signedNumber(stream->video.width);
        j.key("height");
        j.signedNumber(stream->video.height);
        j.key("bit_count");
        j.number(stream->video.bitCount);
        j.close('}');
    } else if (stream != nullptr && stream->hasAudioFormat) {
        j.open('{');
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
        j.close('}');
    } else {
        j.null();
    }
    j.key("name");
    if (stream != nullptr && !stream->name.empty()) j.string(stream->name);
    else j.null();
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
    j.offset(data.firstOffset);
    j.key("last_offset");
    j.offset(data.lastOffset);
    j.key("max_chunk_size");
    j.number(data.maxChunkSize);
    j.key("key_frames");
    j.number(data.keyFrames);
    j.key("ix_chunks");
    j.number(data.standardIndexes.size());
    j.key("odml_index");
    if (stream != nullptr && stream->superIndex.present()) {
        const SuperIndex& index = stream->superIndex;
        j.open('{');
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
        j.close('}');
    } else {
        j.null();
    }
    j.close('}');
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

void fileJson(Json& j, const AviFile& file) {
    j.item();
    j.open('{');
    j.key("path");
    j.string(file.path);
    j.key("size");
    if (file.openFailed) j.null();
    else j.number(file.fileSize);
    j.key("header_length");
    if (file.hasLeadingFields) j.signedNumber(file.headerLength);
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
        j.open('{');
        j.key("offset");
        j.number(m.offset);
        j.key("micro_sec_per_frame");
        j.field(m.microSecPerFrame);
        j.key("total_frames");
        j.field(m.totalFrames);
        j.key("streams");
        j.field(m.streams);
        j.key("suggested_buffer_size");
        j.field(m.suggestedBufferSize);
        j.key("width");
        j.field(m.width);
        j.key("height");
        j.field(m.height);
        j.close('}');
    } else {
        j.null();
    }
    j.key("odml_total_frames");
    j.field(file.odmlTotalFrames);

    j.key("streams");
    j.open('[');
    const std::size_t count = std::max(file.streams.size(), file.data.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= file.streams.size() && file.data[i].chunks == 0 && file.data[i].standardIndexes.empty()) continue;
        streamJson(j, file, i);
    }
    j.close(']');

    j.key("riff");
    j.open('[');
    for (const RiffSegment& riff : file.riffs) {
        j.item();
        j.open('{');
        j.key("type");
        j.string(fourCCText(riff.formType));
        j.key("offset");
        j.number(riff.offset);
        j.key("claimed_size");
        j.number(riff.claimedSize.value);
        j.key("real_size");
        j.number(riff.realSize);
        j.close('}');
    }
    j.close(']');

    j.key("movi");
    j.open('[');
    for (const MoviList& movi : file.movis) {
        j.item();
        j.open('{');
        j.key("offset");
        j.number(movi.offset);
        j.key("header_found");
        j.boolean(movi.headerFound);
        j.key("claimed_size");
        j.field(movi.claimedSize);
        j.key("real_size");
        j.number(movi.realSize);
        j.close('}');
    }
    j.close(']');

    j.key("index");
    j.open('{');
    j.key("idx1_entries");
    j.number(file.idx1.entries);
    j.key("idx1_matched");
    j.number(file.idx1.matched);
    j.key("odml_entries");
    j.number(file.superIndexEntries());
    j.key("ix_chunks");
    j.number(file.standardIndexChunks);
    j.close('}');

    j.key("truncated_at");
    j.offset(file.truncation.offset);

    j.key("damaged");
    j.open('[');
    for (const DamagedRange& range : file.damaged) {
        j.item();
        j.open('{');
        j.key("offset");
        j.number(range.offset);
        j.key("length");
        j.number(range.length);
        j.key("where");
        j.string(whereText(range.where));
        j.close('}');
    }
    j.close(']');

    j.key("problems");
    j.open('[');
    for (const Problem& problem : file.problems) {
        j.item();
        j.open('{');
        j.key("code");
        j.string(codeText(problem.code));
        j.key("message");
        j.string(problem.message);
        j.close('}');
    }
    j.close(']');
    j.close('}');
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

std::string jsonString(std::string_view bytes) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c == '"') out += "\\\"";
            else if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7F) appendEscape(out, c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(bytes, i);
        if (length == 0) {
            appendEscape(out, c);
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    out += '"';
    return out;
}

std::string jsonDocument(std::span<const AviFile> files) {
    std::string out;
    Json j(out);
    j.open('[');
    for (const AviFile& file : files) fileJson(j, file);
    j.close(']');
    out += '\n';
    return out;
}

std::vector<std::string> reportLines(const AviFile& file) {
    std::vector<std::string> lines;
    lines.push_back(file.path);
    if (file.openFailed) {
        lines.push_back("  problem cannot_open: " + file.problems.front().message);
        lines.push_back("  verdict: " + verdictMessage(file.verdict));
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
    lines.push_back("  verdict: " + verdictMessage(file.verdict));
    return lines;
}

}  // namespace quellor::avi
