#include "ui/rescue_settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quellor::ui {

namespace {

// A control byte (a line break above all) or "%" as "%XX"; every other byte as it is,
// so a Windows path's backslashes stay readable and a hand-written value means itself.
std::string escape(const std::string& value) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string& value) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && digit(value[i + 1]) >= 0 && digit(value[i + 2]) >= 0) {
            out += static_cast<char>(digit(value[i + 1]) * 16 + digit(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

int number(const std::string& value) {
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || n > 100000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string formatSettings(const RescueSettings& s) {
    std::string text;
    if (s.clientWidth > 0 && s.clientHeight > 0) {
        text += "width=" + std::to_string(s.clientWidth) + "\n";
        text += "height=" + std::to_string(s.clientHeight) + "\n";
    }
    text += "folder=" + escape(s.folder) + "\n";
    text += std::string("subfolders=") + (s.subfolders ? "1" : "0") + "\n";
    text += "donors=" + escape(s.donors) + "\n";
    return text;
}

RescueSettings parseSettings(const std::string& text) {
    RescueSettings s;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "width") s.clientWidth = number(value);
        else if (key == "height") s.clientHeight = number(value);
        else if (key == "folder") s.folder = unescape(value);
        else if (key == "subfolders") s.subfolders = value == "1";
        else if (key == "donors") s.donors = unescape(value);
    }
    if (s.clientWidth <= 0 || s.clientHeight <= 0) s.clientWidth = s.clientHeight = 0;
    return s;
}

RescueSettings loadSettings(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parseSettings(text.str());
}

bool saveSettings(const std::string& path, const RescueSettings& settings, std::string& problem) {
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        problem = target.parent_path().string() + ": " + error.message();
        return false;
    }
    std::filesystem::path temporary = target;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << formatSettings(settings);
        out.close();
        if (!out) {
            problem = temporary.string() + ": cannot be written";
            return false;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        problem = path + ": " + error.message();
        return false;
    }
    return true;
}

}  // namespace quellor::ui
