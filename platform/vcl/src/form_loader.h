// Gives a form description's tree its meaning: classes by name, each component reading
// its own properties (TComponent::ReadProperty) through a PropertyReader, handlers
// through the form's published table.
#ifndef QUELLOR_VCL_FORM_LOADER_H
#define QUELLOR_VCL_FORM_LOADER_H

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include <vcl.h>

#include "platform/vcl/src/form_text.h"

namespace vcl {

// One property of one described object, with the conversions its value may take. Each
// conversion throws EReadError ("Error reading Object.Property: why") for a value of
// the wrong kind.
class PropertyReader {
public:
    PropertyReader(TForm& form, const PublishedTable& published, const String& object, const DfmProperty& property)
        : form_(form), published_(published), object_(object), property_(property) {}

    // May be dotted: "Font.Height".
    const String& Name() const { return property_.name; }

    int Integer() const;
    String Text() const;
    bool Boolean() const;
    TColor Color() const;
    template <class Enum>
    Enum Enumeration(std::initializer_list<std::pair<const char*, Enum>> names) const;
    template <class Enum>
    Set<Enum> SetOf(std::initializer_list<std::pair<const char*, Enum>> names) const;

    // A collection's items ("Columns = < item ... end >"): `read` takes each property of
    // item `index` and returns false for one the item has not.
    std::size_t ItemCount() const;
    void ReadItem(std::size_t index, const std::function<bool(PropertyReader&)>& read) const;

    // A "Font." property into `font`; false when the name is none of a font's.
    bool Font(TFont& font) const;
    // The font of the form being read, for a control that stops following it.
    const TFont& FormFont() const { return form_.Font(); }
    // The published handler the value names, as an event that runs it on the form.
    TNotifyEvent Handler() const;
    // A name the description gives as it is (the form's ActiveControl, say).
    String Identifier() const;

    [[noreturn]] void Fail(const String& why) const;

private:
    TForm& form_;
    const PublishedTable& published_;
    const String object_;
    const DfmProperty& property_;
};

// Creates the described components, owned by `form` and named as described; the form
// reads the root's properties, each component its own. Returns them in description
// order. Throws EReadError or EClassNotFound.
std::vector<std::pair<String, TComponent*>> LoadFormDescription(TForm& form, const String& description,
                                                                const PublishedTable& published);

template <class Enum>
Enum PropertyReader::Enumeration(std::initializer_list<std::pair<const char*, Enum>> names) const {
    if (property_.value.kind == DfmValue::Kind::Identifier) {
        for (const auto& [name, value] : names) {
            if (property_.value.text == name) return value;
        }
    }
    Fail("Invalid property value");
}

template <class Enum>
Set<Enum> PropertyReader::SetOf(std::initializer_list<std::pair<const char*, Enum>> names) const {
    if (property_.value.kind != DfmValue::Kind::Set) Fail("Invalid property value (a set is expected)");
    Set<Enum> result;
    for (const String& item : property_.value.items) {
        bool known = false;
        for (const auto& [name, value] : names) {
            if (item == name) {
                result << value;
                known = true;
            }
        }
        if (!known) Fail("Invalid property value (" + item + ")");
    }
    return result;
}

}  // namespace vcl

#endif
