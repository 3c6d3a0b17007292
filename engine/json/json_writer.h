// The one JSON writer of both documents (inspect --json, find-donor --json): values in
// the order they are written, two spaces of indent a level, an object on one line where
// asked. Strings are byte strings: names come from the file system and may be any bytes.
#ifndef QUELLOR_ENGINE_JSON_JSON_WRITER_H
#define QUELLOR_ENGINE_JSON_JSON_WRITER_H

#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/number_text.h"

namespace quellor::json {

// A byte string as a JSON string: valid UTF-8 goes in as it is (", \ and control
// characters escaped); every byte that is not part of valid UTF-8 becomes \u00XX, the
// character of its Latin-1 value.
std::string literal(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// "2f746d70": the bytes as lower-case hex, two digits each.
std::string hexOf(std::string_view bytes);

class JsonWriter {
public:
    enum class Layout { Lines, OneLine };

    // Appends to `out`, which the caller may write out and clear between values: the
    // writer keeps its place.
    explicit JsonWriter(std::string& out) : out_(out) {}

    void beginObject(Layout layout = Layout::Lines);
    void endObject();
    void beginArray();
    void endArray();

    // In an object, each value follows its key.
    void key(std::string_view name);
    void string(std::string_view bytes);
    template <std::integral T>
    void number(T value) {
        beforeValue();
        out_ += text::decimal(value);
    }
    void boolean(bool value);
    void null();

    // A name from outside (a path, a stream's name): key and string, and where the bytes
    // are not valid UTF-8, "KEY_hex" beside it with the bytes themselves, so that a
    // script can open the very file it was told of.
    void name(std::string_view key, std::string_view bytes);

private:
    struct Level {
        Layout layout;
        bool first = true;
    };
    void beforeValue();
    void open(char bracket, Layout layout);
    void close(char bracket);
    void newline(std::size_t depth);

    std::string& out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace quellor::json

#endif
