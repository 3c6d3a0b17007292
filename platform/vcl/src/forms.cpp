// Forms built from their descriptions, and the application object.
#include <vcl.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "backend.h"
#include "dfm.h"
#include "internal.h"
#include <windows.h>

namespace vcl {

// Gives a description's tree its meaning: classes by name, properties by name, handlers
// through the form class's published table.
class FormLoader {
public:
    static void load(TForm& form, const String& description);

private:
    [[noreturn]] static void fail(const String& object, const DfmProperty& p, const String& why) {
        throw EReadError("Error reading " + object + "." + p.name + ": " + why);
    }
    [[noreturn]] static void noSuchProperty(const String& object, const DfmProperty& p) {
        fail(object, p, "Property " + p.name + " does not exist");
    }
    static void applyToForm(TForm& form, const DfmProperty& p);
    static void applyToComponent(TForm& form, TComponent& component, const DfmProperty& p);
    static bool applyFont(TFont& font, const String& object, const DfmProperty& p);

    static int integer(const String& object, const DfmProperty& p);
    static String string(const String& object, const DfmProperty& p);
    static bool boolean(const String& object, const DfmProperty& p);
    static TColor color(const String& object, const DfmProperty& p);
    template <class Enum>
    static Enum enumeration(const String& object, const DfmProperty& p,
                            std::initializer_list<std::pair<const char*, Enum>> names);
    template <class Enum>
    static Set<Enum> set(const String& object, const DfmProperty& p,
                         std::initializer_list<std::pair<const char*, Enum>> names);
};

namespace {

TComponent* createByClassName(const String& className, TComponent* owner) {
    if (className == "TButton") return new TButton(owner);
    if (className == "TBitBtn") return new TBitBtn(owner);
    if (className == "TEdit") return new TEdit(owner);
    if (className == "TMemo") return new TMemo(owner);
    if (className == "TOpenDialog") return new TOpenDialog(owner);
    return nullptr;
}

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
    {"ANSI_CHARSET", ANSI_CHARSET},       {"DEFAULT_CHARSET", DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", SYMBOL_CHARSET},   {"HEBREW_CHARSET", HEBREW_CHARSET},
    {"ARABIC_CHARSET", ARABIC_CHARSET},   {"GREEK_CHARSET", GREEK_CHARSET},
    {"TURKISH_CHARSET", TURKISH_CHARSET}, {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
    {"EASTEUROPE_CHARSET", EASTEUROPE_CHARSET},
};

}  // namespace

int FormLoader::integer(const String& object, const DfmProperty& p) {
    if (p.value.kind != DfmValue::Kind::Integer) fail(object, p, "Invalid property value (a number is expected)");
    return static_cast<int>(p.value.integer);
}

String FormLoader::string(const String& object, const DfmProperty& p) {
    if (p.value.kind != DfmValue::Kind::String) fail(object, p, "Invalid property value (a string is expected)");
    return p.value.text;
}

bool FormLoader::boolean(const String& object, const DfmProperty& p) {
    if (p.value.kind == DfmValue::Kind::Identifier && p.value.text == "True") return true;
    if (p.value.kind == DfmValue::Kind::Identifier && p.value.text == "False") return false;
    fail(object, p, "Invalid property value (True or False is expected)");
}

TColor FormLoader::color(const String& object, const DfmProperty& p) {
    if (p.value.kind == DfmValue::Kind::Integer) return static_cast<TColor>(p.value.integer);
    if (p.value.kind == DfmValue::Kind::Identifier) {
        for (const NamedColor& c : kColorNames) {
            if (p.value.text == c.name) return c.value;
        }
    }
    fail(object, p, "Invalid property value (unknown colour)");
}

template <class Enum>
Enum FormLoader::enumeration(const String& object, const DfmProperty& p,
                             std::initializer_list<std::pair<const char*, Enum>> names) {
    if (p.value.kind == DfmValue::Kind::Identifier) {
        for (const auto& [name, value] : names) {
            if (p.value.text == name) return value;
        }
    }
    fail(object, p, "Invalid property value");
}

template <class Enum>
Set<Enum> FormLoader::set(const String& object, const DfmProperty& p,
                          std::initializer_list<std::pair<const char*, Enum>> names) {
    if (p.value.kind != DfmValue::Kind::Set) fail(object, p, "Invalid property value (a set is expected)");
    Set<Enum> result;
    for (const String& item : p.value.items) {
        bool known = false;
        for (const auto& [name, value] : names) {
            if (item == name) {
                result << value;
                known = true;
            }
        }
        if (!known) fail(object, p, "Invalid property value (" + item + ")");
    }
    return result;
}

bool FormLoader::applyFont(TFont& font, const String& object, const DfmProperty& p) {
    if (p.name == "Font.Charset") {
        if (p.value.kind == DfmValue::Kind::Integer) {
            font.Charset = static_cast<TFontCharset>(integer(object, p));
            return true;
        }
        for (const NamedCharset& c : kCharsetNames) {
            if (p.value.kind == DfmValue::Kind::Identifier && p.value.text == c.name) {
                font.Charset = c.value;
                return true;
            }
        }
        fail(object, p, "Invalid property value (unknown character set)");
    }
    if (p.name == "Font.Color") font.Color = color(object, p);
    else if (p.name == "Font.Height") font.Height = integer(object, p);
    else if (p.name == "Font.Name") font.Name = string(object, p);
    else if (p.name == "Font.Style")
        font.Style = set<TFontStyle>(object, p, {{"fsBold", fsBold}, {"fsItalic", fsItalic},
                                                 {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}});
    else return false;
    return true;
}

void FormLoader::applyToForm(TForm& form, const DfmProperty& p) {
    const String& object = form.Name();
    if (p.name == "Left") form.left_ = integer(object, p);
    else if (p.name == "Top") form.top_ = integer(object, p);
    else if (p.name == "Width") form.width_ = integer(object, p);
    else if (p.name == "Height") form.height_ = integer(object, p);
    else if (p.name == "ClientWidth") form.width_ = integer(object, p) + TForm::kDesignFrameWidth;
    else if (p.name == "ClientHeight") form.height_ = integer(object, p) + TForm::kDesignFrameHeight;
    else if (p.name == "Caption") form.caption_ = string(object, p);
    else if (p.name == "Color") form.color_ = color(object, p);
    else if (p.name == "PixelsPerInch") {
        form.pixelsPerInch_ = integer(object, p);
        if (form.pixelsPerInch_ <= 0) fail(object, p, "Invalid property value (must be positive)");
    }
    // Kept for the description's sake: the class library reads them, our scaling needs
    // only PixelsPerInch.
    else if (p.name == "TextHeight") integer(object, p);
    else if (p.name == "OldCreateOrder") boolean(object, p);
    else if (!applyFont(form.font_, object, p)) noSuchProperty(object, p);
}

void FormLoader::applyToComponent(TForm& form, TComponent& component, const DfmProperty& p) {
    const String& object = component.Name();
    if (auto* dialog = dynamic_cast<TOpenDialog*>(&component)) {
        if (p.name == "DefaultExt") dialog->SetDefaultExt(string(object, p));
        else if (p.name == "Filter") dialog->SetFilter(string(object, p));
        else if (p.name == "FilterIndex") dialog->SetFilterIndex(integer(object, p));
        else if (p.name == "Title") dialog->SetTitle(string(object, p));
        else if (p.name == "InitialDir") dialog->SetInitialDir(string(object, p));
        else if (p.name == "FileName") dialog->SetFileName(string(object, p));
        else if (p.name == "Options")
            dialog->SetOptions(set<TOpenOption>(object, p, {
                {"ofReadOnly", ofReadOnly}, {"ofOverwritePrompt", ofOverwritePrompt},
                {"ofHideReadOnly", ofHideReadOnly}, {"ofNoChangeDir", ofNoChangeDir},
                {"ofShowHelp", ofShowHelp}, {"ofNoValidate", ofNoValidate},
                {"ofAllowMultiSelect", ofAllowMultiSelect}, {"ofExtensionDifferent", ofExtensionDifferent},
                {"ofPathMustExist", ofPathMustExist}, {"ofFileMustExist", ofFileMustExist},
                {"ofCreatePrompt", ofCreatePrompt}, {"ofShareAware", ofShareAware},
                {"ofNoReadOnlyReturn", ofNoReadOnlyReturn}, {"ofNoTestFileCreate", ofNoTestFileCreate},
                {"ofNoNetworkButton", ofNoNetworkButton}, {"ofNoLongNames", ofNoLongNames},
                {"ofOldStyleDialog", ofOldStyleDialog}, {"ofNoDereferenceLinks", ofNoDereferenceLinks},
                {"ofEnableIncludeNotify", ofEnableIncludeNotify}, {"ofEnableSizing", ofEnableSizing}}));
        else noSuchProperty(object, p);
        return;
    }
    auto* control = dynamic_cast<TControl*>(&component);
    if (control == nullptr) noSuchProperty(object, p);
    auto* edit = dynamic_cast<TEdit*>(control);
    auto* memo = dynamic_cast<TMemo*>(control);
    const bool button = dynamic_cast<TButton*>(control) != nullptr;
    const auto borderStyle = [&] { return enumeration<TBorderStyle>(object, p, {{"bsNone", bsNone}, {"bsSingle", bsSingle}}); };

    if (p.name == "Left") control->bounds_.Left = integer(object, p);
    else if (p.name == "Top") control->bounds_.Top = integer(object, p);
    else if (p.name == "Width") control->bounds_.Width = std::max(0, integer(object, p));
    else if (p.name == "Height") control->bounds_.Height = std::max(0, integer(object, p));
    else if (p.name == "Anchors")
        control->anchors_ = set<TAnchorKind>(object, p, {{"akLeft", akLeft}, {"akTop", akTop},
                                                        {"akRight", akRight}, {"akBottom", akBottom}});
    else if (p.name == "TabOrder") control->tabOrder_ = integer(object, p);
    else if (p.name == "Color") control->color_ = color(object, p);
    else if (p.name == "ParentFont") {
        if (!boolean(object, p)) {
            if (control->parentFont_) control->font_ = form.font_;
            control->parentFont_ = false;
        } else {
            control->parentFont_ = true;
        }
    } else if (p.name.rfind("Font.", 0) == 0) {
        if (control->parentFont_) control->font_ = form.font_;
        control->parentFont_ = false;
        if (!applyFont(control->font_, object, p)) noSuchProperty(object, p);
    } else if (p.name == "Caption" && button) control->caption_ = string(object, p);
    else if (p.name == "OnClick") {
        if (p.value.kind != DfmValue::Kind::Identifier) fail(object, p, "Invalid property value (a handler name is expected)");
        const auto& handlers = form.published_.handlers;
        const auto found = std::find_if(handlers.begin(), handlers.end(),
                                        [&](const PublishedHandler& h) { return p.value.text == h.name; });
        if (found == handlers.end()) {
            fail(object, p, "handler " + p.value.text + " is not published by " + form.published_.className);
        }
        const PublishedHandler handler = *found;
        TForm* target = &form;
        // Called only on a click, when the form is complete.
        control->OnClick = [target, handler](TObject* sender) { target->CallHandler(handler, sender); };
    } else if (edit != nullptr && p.name == "BorderStyle") edit->borderStyle_ = borderStyle();
    else if (edit != nullptr && p.name == "Text") edit->text_ = string(object, p);
    else if (memo != nullptr && p.name == "BorderStyle") memo->borderStyle_ = borderStyle();
    else if (memo != nullptr && p.name == "ReadOnly") memo->readOnly_ = boolean(object, p);
    else if (memo != nullptr && p.name == "WordWrap") memo->wordWrap_ = boolean(object, p);
    else if (memo != nullptr && p.name == "MaxLength") memo->maxLength_ = integer(object, p);
    else if (memo != nullptr && p.name == "ScrollBars")
        memo->scrollBars_ = enumeration<TScrollStyle>(object, p, {{"ssNone", ssNone}, {"ssHorizontal", ssHorizontal},
                                                                  {"ssVertical", ssVertical}, {"ssBoth", ssBoth}});
    else noSuchProperty(object, p);
}

void FormLoader::load(TForm& form, const String& description) {
    const DfmObject root = ParseDfm(description);
    if (root.className != form.published_.className) {
        throw EReadError("Form description describes " + root.name + ": " + root.className + ", not a " +
                         form.published_.className);
    }
    form.SetName(root.name);
    for (const DfmProperty& p : root.properties) applyToForm(form, p);

    std::set<String> names{root.name};
    std::vector<TControl*> placed;
    for (const DfmObject& child : root.children) {
        if (!names.insert(child.name).second) {
            throw EReadError("Form description line " + std::to_string(child.line) + ": a component named " +
                             child.name + " already exists");
        }
        if (!child.children.empty()) {
            throw EReadError("Form description line " + std::to_string(child.line) + ": " + child.name +
                             " cannot hold other components");
        }
        TComponent* component = createByClassName(child.className, &form);
        if (component == nullptr) throw EClassNotFound("Class " + child.className + " not found");
        component->SetName(child.name);
        for (const DfmProperty& p : child.properties) applyToComponent(form, *component, p);
        form.described_.emplace_back(child.name, component);
        if (auto* control = dynamic_cast<TControl*>(component)) placed.push_back(control);
    }

    // The window first, then each control on it with every property it was given.
    form.peer_->setCaption(form.caption_);
    form.peer_->setColor(ColorToRGB(form.color_));
    const auto [m, d] = form.Scale();
    form.peer_->setPlacement(form.left_, form.top_, MulDiv(form.ClientWidth(), m, d), MulDiv(form.ClientHeight(), m, d));
    if (const auto* icon = FindEmbeddedResource("MAINICON")) form.peer_->setIcon(*icon);
    for (TControl* control : placed) control->SetParent(&form);
    form.applyTabOrder();
}

// ---- TForm -------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner, const String& description, const PublishedTable& published)
    : TComponent(AOwner), published_(published) {
    if (!backend::connected()) throw Exception("No display is open: call Application->Initialize() first");
    screenPixelsPerInch_ = backend::screenPixelsPerInch();
    peer_ = backend::createForm();
    try {
        FormLoader::load(*this, description);
    } catch (...) {
        // The controls' peers live in the window's peer: they go first.
        DestroyComponents();
        throw;
    }
    peer_->setOnResize([this](int, int) { Realign(); });
}

TForm::~TForm() {
    if (Application->mainForm_ == this) Application->mainForm_ = nullptr;
    DestroyComponents();
}

void TForm::BindPublishedFields() {
    for (const PublishedField& field : published_.fields) {
        const auto found = std::find_if(described_.begin(), described_.end(),
                                        [&](const auto& entry) { return entry.first == field.name; });
        if (found == described_.end()) {
            throw EReadError(String("Field ") + published_.className + "." + field.name +
                             " has no component in the form description");
        }
        if (!field.bind(*this, found->second)) {
            throw EReadError(String("Field ") + published_.className + "." + field.name + " is a " + field.className +
                             "; the form description makes it something else");
        }
    }
}

int TForm::ClientWidth() const { return std::max(0, width_ - kDesignFrameWidth); }
int TForm::ClientHeight() const { return std::max(0, height_ - kDesignFrameHeight); }

void TForm::SetCaption(const String& caption) {
    caption_ = caption;
    peer_->setCaption(caption_);
}

void TForm::SetColor(TColor color) {
    color_ = color;
    peer_->setColor(ColorToRGB(color_));
}

void TForm::SetFont(const TFont& font) {
    font_ = font;
    for (TControl* control : controls()) {
        if (control->ParentFont()) control->ApplyToPeer();
    }
}

void TForm::Show() { peer_->show(); }
void TForm::Close() { peer_->close(); }
bool TForm::Visible() const { return peer_->visible(); }
void* TForm::Handle() const { return peer_->handle(); }

void TForm::CallHandler(const PublishedHandler& handler, TObject* sender) {
    handler.call(*this, sender);
}

std::vector<TControl*> TForm::controls() const {
    std::vector<TControl*> out;
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* control = dynamic_cast<TControl*>(Components(i)); control != nullptr && control->Parent() == this) {
            out.push_back(control);
        }
    }
    return out;
}

std::vector<TControl*> TForm::TabOrderList() const {
    std::vector<TControl*> out = controls();
    // Controls without a tab order keep their creation order, after the numbered ones.
    std::stable_sort(out.begin(), out.end(), [](const TControl* a, const TControl* b) {
        const auto key = [](const TControl* c) { return c->TabOrder() < 0 ? INT32_MAX : c->TabOrder(); };
        return key(a) < key(b);
    });
    return out;
}

void TForm::applyTabOrder() {
    std::vector<backend::ControlPeer*> peers;
    for (TControl* control : TabOrderList()) {
        if (control->Peer() != nullptr) peers.push_back(control->Peer());
    }
    peer_->setTabOrder(peers);
}

void TForm::placeControl(TControl& control) {
    if (!control.peer_) return;
    const auto [m, d] = Scale();
    const TBounds& b = control.bounds_;
    const TBounds scaled{MulDiv(b.Left, m, d), MulDiv(b.Top, m, d), MulDiv(b.Width, m, d), MulDiv(b.Height, m, d)};
    const std::pair<int, int> designed{MulDiv(ClientWidth(), m, d), MulDiv(ClientHeight(), m, d)};
    const TBounds placed = AnchoredBounds(scaled, control.anchors_, designed, peer_->clientSize());
    control.peer_->setBounds({placed.Left, placed.Top, placed.Width, placed.Height});
}

void TForm::Realign() {
    for (TControl* control : controls()) placeControl(*control);
}

// ---- TApplication ------------------------------------------------------------------

namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() = default;

bool TApplication::DisplayAvailable(String& problem) {
    return backend::connected() || backend::connect(problem);
}

void TApplication::Initialize() {
    String problem;
    if (!DisplayAvailable(problem)) throw Exception(problem);
    title_ = backend::applicationTitle();
    initialized_ = true;
}

void TApplication::Run() {
    if (mainForm_ == nullptr) return;
    mainForm_->Show();
    backend::runMessageLoop(*mainForm_->Peer());
    mainForm_ = nullptr;
    DestroyComponents();
}

void TApplication::ProcessMessages() {
    backend::processMessages();
}

void TApplication::ShowException(const Exception& e) {
    if (!backend::connected()) {
        std::fprintf(stderr, "%s: %s\n", title_.empty() ? "error" : title_.c_str(), e.Message.c_str());
        return;
    }
    MessageBoxA(static_cast<HWND>(mainForm_ != nullptr ? mainForm_->Handle() : nullptr), e.Message.c_str(), title_.c_str(), MB_OK);
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        ShowException(Exception(e.what()));
    } catch (...) {
        ShowException(Exception("An exception of unknown type occurred"));
    }
}

}  // namespace vcl
