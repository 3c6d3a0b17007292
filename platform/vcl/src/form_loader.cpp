#include "platform/vcl/src/form_loader.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace vcl {
namespace {

struct RegisteredClass {
    const char* name;
    std::function<TComponent*(TComponent* owner)> create;
};

// The classes a form description may name.
const RegisteredClass kClasses[] = {
    {"TButton", [](TComponent* owner) -> TComponent* { return new TButton(owner); }},
    {"TBitBtn", [](TComponent* owner) -> TComponent* { return new TBitBtn(owner); }},
    {"TEdit", [](TComponent* owner) -> TComponent* { return new TEdit(owner); }},
    {"TMemo", [](TComponent* owner) -> TComponent* { return new TMemo(owner); }},
    {"TOpenDialog", [](TComponent* owner) -> TComponent* { return new TOpenDialog(owner); }},
    {"TCheckBox", [](TComponent* owner) -> TComponent* { return new TCheckBox(owner); }},
    {"TLabel", [](TComponent* owner) -> TComponent* { return new TLabel(owner); }},
    {"TListView", [](TComponent* owner) -> TComponent* { return new TListView(owner); }},
    {"TProgressBar", [](TComponent* owner) -> TComponent* { return new TProgressBar(owner); }},
    {"TStatusBar", [](TComponent* owner) -> TComponent* { return new TStatusBar(owner); }},
    {"TPaintBox", [](TComponent* owner) -> TComponent* { return new TPaintBox(owner); }},
};

struct NamedColor {
    const char* name;
    TColor value;
};
constexpr NamedColor kColorNames[] = {
    {"clBlack", clBlack},   {"clMaroon", clMaroon},   {"clGreen", clGreen},     {"clOlive", clOlive},
    {"clNavy", clNavy},     {"clPurple", clPurple},   {"clTeal", clTeal},       {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed},         {"clLime", clLime},       {"clYellow", clYellow},
    {"clBlue", clBlue},     {"clFuchsia", clFuchsia}, {"clAqua", clAqua},       {"clWhite", clWhite},
    {"clWindow", clWindow}, {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText},
};

struct NamedCharset {
    const char* name;
    TFontCharset value;
};
constexpr NamedCharset kCharsetNames[] = {
    {"ANSI_CHARSET", TFontCharset::Ansi},       {"DEFAULT_CHARSET", TFontCharset::Default},
    {"SYMBOL_CHARSET", TFontCharset::Symbol},   {"HEBREW_CHARSET", TFontCharset::Hebrew},
    {"ARABIC_CHARSET", TFontCharset::Arabic},   {"GREEK_CHARSET", TFontCharset::Greek},
    {"TURKISH_CHARSET", TFontCharset::Turkish}, {"RUSSIAN_CHARSET", TFontCharset::Russian},
    {"EASTEUROPE_CHARSET", TFontCharset::EastEurope},
};

[[noreturn]] void failAt(int line, const String& what) {
    throw EReadError("Form description line " + std::to_string(line) + ": " + what);
}

}  // namespace

void PropertyReader::Fail(const String& why) const {
    throw EReadError("Error reading " + object_ + "." + property_.name + ": " + why);
}

int PropertyReader::Integer() const {
    if (property_.value.kind != DfmValue::Kind::Integer) Fail("Invalid property value (a number is expected)");
    return static_cast<int>(property_.value.integer);
}

String PropertyReader::Text() const {
    if (property_.value.kind != DfmValue::Kind::String) Fail("Invalid property value (a string is expected)");
    return property_.value.text;
}

bool PropertyReader::Boolean() const {
    if (property_.value.kind == DfmValue::Kind::Identifier && property_.value.text == "True") return true;
    if (property_.value.kind == DfmValue::Kind::Identifier && property_.value.text == "False") return false;
    Fail("Invalid property value (True or False is expected)");
}

TColor PropertyReader::Color() const {
    if (property_.value.kind == DfmValue::Kind::Integer) return static_cast<TColor>(property_.value.integer);
    if (property_.value.kind == DfmValue::Kind::Identifier) {
        for (const NamedColor& c : kColorNames) {
            if (property_.value.text == c.name) return c.value;
        }
    }
    Fail("Invalid property value (unknown colour)");
}

std::size_t PropertyReader::ItemCount() const {
    if (property_.value.kind != DfmValue::Kind::Collection) Fail("Invalid property value (a collection is expected)");
    return property_.value.collection.size();
}

void PropertyReader::ReadItem(std::size_t index, const std::function<bool(PropertyReader&)>& read) const {
    const std::vector<DfmProperty>& item = property_.value.collection.at(index);
    const String where = object_ + "." + property_.name + "[" + std::to_string(index) + "]";
    for (const DfmProperty& p : item) {
        PropertyReader reader(form_, published_, where, p);
        if (!read(reader)) reader.Fail("Property " + p.name + " does not exist");
    }
}

bool PropertyReader::Font(TFont& font) const {
    const String& name = property_.name;
    if (name == "Font.Charset") {
        if (property_.value.kind == DfmValue::Kind::Integer) {
            font.Charset = static_cast<TFontCharset>(Integer());
            return true;
        }
        for (const NamedCharset& c : kCharsetNames) {
            if (property_.value.kind == DfmValue::Kind::Identifier && property_.value.text == c.name) {
                font.Charset = c.value;
                return true;
            }
        }
        Fail("Invalid property value (unknown character set)");
    }
    if (name == "Font.Color") font.Color = Color();
    else if (name == "Font.Height") font.Height = Integer();
    else if (name == "Font.Name") font.Name = Text();
    else if (name == "Font.Style")
        font.Style = SetOf<TFontStyle>({{"fsBold", fsBold}, {"fsItalic", fsItalic},
                                        {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}});
    else return false;
    return true;
}

String PropertyReader::Identifier() const {
    if (property_.value.kind != DfmValue::Kind::Identifier) Fail("Invalid property value (a name is expected)");
    return property_.value.text;
}

TNotifyEvent PropertyReader::Handler() const {
    if (property_.value.kind != DfmValue::Kind::Identifier) Fail("Invalid property value (a handler name is expected)");
    const auto& handlers = published_.handlers;
    const auto found = std::find_if(handlers.begin(), handlers.end(),
                                    [&](const PublishedHandler& h) { return property_.value.text == h.name; });
    if (found == handlers.end()) {
        Fail("handler " + property_.value.text + " is not published by " + published_.className);
    }
    TForm* target = &form_;
    const PublishedHandler handler = *found;
    // Runs only on a click, when the form is complete.
    return [target, handler](TObject* sender) { target->CallHandler(handler, sender); };
}

std::vector<std::pair<String, TComponent*>> LoadFormDescription(TForm& form, const String& description,
                                                                const PublishedTable& published) {
    const DfmObject root = ParseDfm(description);
    if (root.className != published.className) {
        throw EReadError("Form description describes " + root.name + ": " + root.className + ", not a " +
                         published.className);
    }
    form.SetName(root.name);
    const auto readAll = [&](TComponent& component, const DfmObject& object) {
        for (const DfmProperty& p : object.properties) {
            PropertyReader reader(form, published, object.name, p);
            if (!component.ReadProperty(reader)) reader.Fail("Property " + p.name + " does not exist");
        }
    };
    readAll(form, root);

    std::set<String> names{root.name};
    std::vector<std::pair<String, TComponent*>> described;
    for (const DfmObject& child : root.children) {
        if (!names.insert(child.name).second) failAt(child.line, "a component named " + child.name + " already exists");
        if (!child.children.empty()) failAt(child.line, child.name + " cannot hold other components");
        const auto registered = std::find_if(std::begin(kClasses), std::end(kClasses),
                                             [&](const RegisteredClass& c) { return child.className == c.name; });
        if (registered == std::end(kClasses)) throw EClassNotFound("Class " + child.className + " not found");
        TComponent* component = registered->create(&form);  // owned by the form
        component->SetName(child.name);
        readAll(*component, child);
        described.emplace_back(child.name, component);
    }
    return described;
}

}  // namespace vcl
