#include "engine/json/json_writer.h"

#include <cstdio>

namespace quellor::json {

namespace {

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

}  // namespace

std::string literal(std::string_view bytes) {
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

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8Length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

void JsonWriter::beginObject(Layout layout) { open('{', layout); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('[', Layout::Lines); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += literal(name);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::string(std::string_view bytes) {
    beforeValue();
    out_ += literal(bytes);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

void JsonWriter::name(std::string_view key, std::string_view bytes) {
    this->key(key);
    string(bytes);
    if (isValidUtf8(bytes)) return;
    this->key(std::string(key) + "_hex");
    string(hexOf(bytes));
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.layout == Layout::OneLine) {
        if (!level.first) out_ += ", ";
    } else {
        if (!level.first) out_ += ',';
        newline(levels_.size());
    }
    level.first = false;
}

void JsonWriter::open(char bracket, Layout layout) {
    beforeValue();
    out_ += bracket;
    levels_.push_back({layout});
}

void JsonWriter::close(char bracket) {
    const Level level = levels_.back();
    levels_.pop_back();
    if (level.layout == Layout::Lines && !level.first) newline(levels_.size());
    out_ += bracket;
}

void JsonWriter::newline(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

}  // namespace quellor::json
