#include "platform/vcl/src/form_text.h"

#include <vcl.h>

#include <cctype>
#include <limits>

namespace vcl {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    DfmObject parseRoot() {
        DfmObject root = parseObject();
        skipSpace();
        if (pos_ != text_.size()) fail("text after the last \"end\"");
        return root;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw EReadError("Form description, line " + std::to_string(line_) + ": " + what);
    }

    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    bool atIdentifierStart() const {
        return pos_ < text_.size() &&
               (std::isalpha(static_cast<unsigned char>(text_[pos_])) != 0 || text_[pos_] == '_');
    }

    // Letters, digits, "_" and (for property paths) ".".
    std::string identifier(bool dotted) {
        skipSpace();
        if (!atIdentifierStart()) fail("expected a name");
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (std::isalnum(c) == 0 && c != '_' && !(dotted && c == '.')) break;
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    void expect(char c) {
        skipSpace();
        if (pos_ >= text_.size() || text_[pos_] != c) fail(std::string("expected \"") + c + "\"");
        ++pos_;
    }

    bool peek(char c) {
        skipSpace();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    DfmObject parseObject() {
        skipSpace();
        DfmObject object;
        object.line = line_;
        const std::string keyword = identifier(false);
        if (keyword != "object") fail("expected \"object\", found \"" + keyword + "\"");
        object.name = identifier(false);
        expect(':');
        object.className = identifier(false);
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size()) fail("missing \"end\" of " + object.name);
            const std::size_t mark = pos_;
            const int markLine = line_;
            const std::string word = identifier(true);
            if (word == "end") return object;
            if (word == "object") {
                pos_ = mark;
                line_ = markLine;
                object.children.push_back(parseObject());
                continue;
            }
            DfmProperty property;
            property.name = word;
            property.line = markLine;
            expect('=');
            property.value = parseValue();
            object.properties.push_back(std::move(property));
        }
    }

    // An item's properties up to its "end".
    std::vector<DfmProperty> parseItemProperties() {
        std::vector<DfmProperty> properties;
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size()) fail("missing \"end\" of a collection item");
            const int markLine = line_;
            const std::string word = identifier(true);
            if (word == "end") return properties;
            DfmProperty property;
            property.name = word;
            property.line = markLine;
            expect('=');
            property.value = parseValue();
            properties.push_back(std::move(property));
        }
    }

    DfmValue parseValue() {
        skipSpace();
        DfmValue value;
        value.line = line_;
        if (pos_ >= text_.size()) fail("expected a value");
        const char c = text_[pos_];
        if (c == '\'' || c == '#') {
            value.kind = DfmValue::Kind::String;
            value.text = parseString();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            value.kind = DfmValue::Kind::Integer;
            value.integer = parseInteger();
        } else if (c == '[') {
            value.kind = DfmValue::Kind::Set;
            ++pos_;
            if (!peek(']')) {
                for (;;) {
                    value.items.push_back(identifier(false));
                    if (peek(']')) break;
                    expect(',');
                }
            }
            expect(']');
        } else if (c == '<') {
            value.kind = DfmValue::Kind::Collection;
            ++pos_;
            while (!peek('>')) {
                if (pos_ >= text_.size()) fail("missing \">\" of a collection");
                const std::string keyword = identifier(false);
                if (keyword != "item") fail("expected \"item\", found \"" + keyword + "\"");
                value.collection.push_back(parseItemProperties());
            }
            expect('>');
        } else if (atIdentifierStart()) {
            value.kind = DfmValue::Kind::Identifier;
            value.text = identifier(true);
        } else {
            fail(std::string("unsupported value starting with \"") + c + "\"");
        }
        return value;
    }

    std::int64_t parseInteger() {
        bool negative = false;
        if (text_[pos_] == '-' || text_[pos_] == '+') negative = text_[pos_++] == '-';
        if (pos_ >= text_.size() || std::isdigit(static_cast<unsigned char>(text_[pos_])) == 0) {
            fail("expected a number");
        }
        std::int64_t magnitude = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
            magnitude = magnitude * 10 + (text_[pos_++] - '0');
            if (magnitude > std::numeric_limits<std::int32_t>::max() + std::int64_t{1}) {
                fail("number out of range");
            }
        }
        if (pos_ < text_.size() && (text_[pos_] == '.' || std::isalpha(static_cast<unsigned char>(text_[pos_])))) {
            fail("unsupported number format");
        }
        return negative ? -magnitude : magnitude;
    }

    // 'quoted' pieces ('' for a quote) and #nnn character codes, side by side, joined
    // across lines by "+".
    std::string parseString() {
        std::string out;
        for (;;) {
            skipSpace();
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    if (pos_ >= text_.size() || text_[pos_] == '\n') fail("unterminated string");
                    const char c = text_[pos_++];
                    if (c == '\'') {
                        if (pos_ < text_.size() && text_[pos_] == '\'') {
                            out += '\'';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    out += c;
                }
            } else if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                int code = 0;
                std::size_t digits = 0;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
                    code = code * 10 + (text_[pos_++] - '0');
                    if (++digits > 3 || code > 255) fail("character code out of range");
                }
                if (digits == 0) fail("expected a character code after \"#\"");
                out += static_cast<char>(code);
            } else {
                fail("expected a string");
            }
            // Pieces continue directly, or after "+" (possibly on the next line).
            if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) continue;
            if (peek('+')) {
                ++pos_;
                continue;
            }
            return out;
        }
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

DfmObject ParseDfm(const std::string& text) {
    return Parser(text).parseRoot();
}

}  // namespace vcl
