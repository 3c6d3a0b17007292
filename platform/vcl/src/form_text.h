// The text form format of form descriptions ("object Name: TClass ... end"), read into
// a tree: no knowledge of classes or properties here; form_loader.h gives it meaning.
#ifndef QUELLOR_VCL_FORM_TEXT_H
#define QUELLOR_VCL_FORM_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {

struct DfmProperty;

struct DfmValue {
    enum class Kind { Integer, String, Identifier, Set, Collection };
    Kind kind = Kind::Integer;
    std::int64_t integer = 0;
    std::string text;                // String: the bytes; Identifier: the name
    std::vector<std::string> items;  // Set: the member names
    // Collection ("< item ... end item ... end >"): each item's properties.
    std::vector<std::vector<DfmProperty>> collection;
    int line = 0;
};

struct DfmProperty {
    std::string name;  // may be dotted: "Font.Height"
    DfmValue value;
    int line = 0;
};

struct DfmObject {
    std::string name;
    std::string className;
    std::vector<DfmProperty> properties;
    std::vector<DfmObject> children;
    int line = 0;
};

// Throws EReadError naming the line for anything it cannot read.
DfmObject ParseDfm(const std::string& text);

}  // namespace vcl

#endif
