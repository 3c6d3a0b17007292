#include "platform/vcl/src/resources.h"

#include <map>

namespace vcl {
namespace {

std::map<String, std::vector<std::uint8_t>>& resources() {
    static std::map<String, std::vector<std::uint8_t>> table;
    return table;
}

}  // namespace

EmbeddedResource::EmbeddedResource(const char* name, const unsigned char* data, std::size_t size) {
    resources()[name] = std::vector<std::uint8_t>(data, data + size);
}

const std::vector<std::uint8_t>* FindEmbeddedResource(const String& name) {
    const auto found = resources().find(name);
    return found == resources().end() ? nullptr : &found->second;
}

}  // namespace vcl
