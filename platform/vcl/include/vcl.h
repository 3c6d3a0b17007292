// Our small class library: the classes, colours and sets the main window is written
// against, in the shape a class-library program expects (`#include <vcl.h>`).
//
// Toolkit-neutral on purpose: no toolkit type appears here. Every control talks to its
// on-screen counterpart through the backend interface (platform/vcl/src/backend.h);
// CMake links one backend (FLTK on X11, native controls on Windows).
//
// Properties are plain C++ accessors: `Edit1->Text()` reads, `Edit1->SetText(s)` writes.
// Strings are 8-bit byte strings, passed on unchanged.
#ifndef QUELLOR_VCL_H
#define QUELLOR_VCL_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

namespace backend {
class ControlPeer;
class ButtonPeer;
class EditPeer;
class MemoPeer;
class FormPeer;
}  // namespace backend

using String = std::string;

// ---- Exceptions -------------------------------------------------------------------

// The root of the exception family the application's start-up and its event
// dispatch catch and show.
class Exception : public std::exception {
public:
    explicit Exception(String message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    String Message;
};

// A form description that cannot be read: a bad token, an unknown property or handler.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// A form description naming a class the library does not register.
class EClassNotFound : public Exception {
public:
    using Exception::Exception;
};

// ---- Colours and fonts ------------------------------------------------------------

// 0x00BBGGRR, or a system colour: the high byte 0xFF and the system colour index below.
using TColor = std::int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clWindowText = static_cast<TColor>(0xFF000008u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clBtnText = static_cast<TColor>(0xFF000012u);
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// The colour as 0x00BBGGRR, system colours resolved by the backend.
std::uint32_t ColorToRGB(TColor color);

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset HEBREW_CHARSET = 177;
constexpr TFontCharset ARABIC_CHARSET = 178;
constexpr TFontCharset GREEK_CHARSET = 161;
constexpr TFontCharset TURKISH_CHARSET = 162;
constexpr TFontCharset RUSSIAN_CHARSET = 204;
constexpr TFontCharset EASTEUROPE_CHARSET = 238;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A small set over an enumeration of at most 32 members, as the class library's sets.
template <class Enum>
class Set {
public:
    constexpr Set() = default;
    constexpr Set(std::initializer_list<Enum> members) {
        for (Enum m : members) bits_ |= bit(m);
    }
    constexpr bool Contains(Enum m) const { return (bits_ & bit(m)) != 0; }
    constexpr Set& operator<<(Enum m) { bits_ |= bit(m); return *this; }
    constexpr Set& operator>>(Enum m) { bits_ &= ~bit(m); return *this; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(Set a, Set b) { return a.bits_ == b.bits_; }

private:
    static constexpr std::uint32_t bit(Enum m) { return std::uint32_t{1} << static_cast<unsigned>(m); }
    std::uint32_t bits_ = 0;
};

using TFontStyles = Set<TFontStyle>;

// Height is in pixels: negative for the character height, positive for the cell.
struct TFont {
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
    int Height = -11;
    String Name = "MS Sans Serif";
    TFontStyles Style;
    friend bool operator==(const TFont&, const TFont&) = default;
};

// ---- Anchors ----------------------------------------------------------------------

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = Set<TAnchorKind>;

// A control's place in its parent's client area, in pixels.
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TBounds&, const TBounds&) = default;
};

// Where an anchored control goes when its parent's client area changes from `designed`
// (the size its distances were taken at) to `now` (width, height). A control anchored on
// both sides of an axis stretches; on one side it keeps its distance to that edge; on
// neither it keeps its centre at the same proportion of the parent.
TBounds AnchoredBounds(const TBounds& designedBounds, TAnchors anchors,
                       std::pair<int, int> designedParentSize, std::pair<int, int> parentSize);

enum TBorderStyle { bsNone, bsSingle };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// ---- Components -------------------------------------------------------------------

class TObject {
public:
    virtual ~TObject() = default;
    // The class's name, as the form description names it.
    virtual String ClassName() const { return "TObject"; }
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

// Sender is the control that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Owns the components created with it as their owner and destroys them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    String ClassName() const override { return "TComponent"; }

    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(const String& name) const;

protected:
    // Destroys the owned components now, last created first.
    void DestroyComponents();

private:
    String name_;
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

// An ordered list of text lines.
class TStrings : public TObject {
public:
    String ClassName() const override { return "TStrings"; }
    // Appends one line at the end and returns its index.
    virtual int Add(const String& S);
    int Count() const { return static_cast<int>(lines_.size()); }
    const String& Strings(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    const String& operator[](int index) const { return Strings(index); }
    // The lines joined, each followed by "\r\n", as the class library gives them.
    String Text() const;

protected:
    // Called after a line was added, with its index.
    virtual void Added(int /*index*/) {}

private:
    std::vector<String> lines_;
};

class TForm;
class FormLoader;

// A visible control on a form. Its bounds are the designed ones, in pixels at the
// form's PixelsPerInch; what the screen shows may be scaled and anchored.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    String ClassName() const override { return "TControl"; }

    // Puts the control on a form (creating its on-screen counterpart).
    void SetParent(TForm* parent);
    TForm* Parent() const { return parent_; }

    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width; }
    int Height() const { return bounds_.Height; }
    const TBounds& BoundsRect() const { return bounds_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);

    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);

    TColor Color() const { return color_; }
    void SetColor(TColor color);

    // The parent's font while ParentFont is true.
    const TFont& Font() const;
    void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);

    TNotifyEvent OnClick;

    // The on-screen counterpart, or null before SetParent. For the backends and tests.
    backend::ControlPeer* Peer() const { return peer_.get(); }

    // Pushes every property to the on-screen counterpart (after SetParent, on scaling).
    void ApplyToPeer();

protected:
    virtual std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) = 0;
    virtual void ApplyOwnPropertiesToPeer() {}
    // Calls OnClick the way the class library dispatches events: an exception that
    // escapes the handler is shown and the window stays open.
    void Click();

private:
    friend class TForm;
    friend class FormLoader;
    TBounds bounds_;
    TAnchors anchors_{akLeft, akTop};
    String caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    bool parentFont_ = true;
    int tabOrder_ = -1;
    TForm* parent_ = nullptr;
    std::unique_ptr<backend::ControlPeer> peer_;
};

class TButton : public TControl {
public:
    explicit TButton(TComponent* AOwner);
    String ClassName() const override { return "TButton"; }

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    virtual bool IsBitBtn() const { return false; }
};

// A button that may carry a picture; ours carry captions only.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);
    String ClassName() const override { return "TBitBtn"; }

protected:
    bool IsBitBtn() const override { return true; }
};

// A one-line text field.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* AOwner);
    String ClassName() const override { return "TEdit"; }

    // The text as the field holds it now (typed or set).
    String Text() const;
    void SetText(const String& text);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    friend class FormLoader;
    backend::EditPeer* editPeer() const;
    String text_;
    TBorderStyle borderStyle_ = bsSingle;
};

// A multi-line text view; its lines are `Lines`.
class TMemo : public TControl {
public:
    explicit TMemo(TComponent* AOwner);
    ~TMemo() override;
    String ClassName() const override { return "TMemo"; }

    // Add appends one line at the end and shows it.
    TStrings* const Lines;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    // As in the class library: without effect while a horizontal scroll bar is shown.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wordWrap);
    // 0: no limit of its own.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength) { maxLength_ = maxLength; }

protected:
    std::unique_ptr<backend::ControlPeer> CreatePeer(backend::FormPeer& parent) override;
    void ApplyOwnPropertiesToPeer() override;

private:
    friend class FormLoader;
    class MemoLines;
    friend class MemoLines;
    backend::MemoPeer* memoPeer() const;
    TBorderStyle borderStyle_ = bsSingle;
    bool readOnly_ = false;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
    int maxLength_ = 0;
};

// ---- The file chooser -------------------------------------------------------------

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
    ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
    ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
    ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = Set<TOpenOption>;

class TOpenDialog;

// Answers a chooser in place of the user: returns true and sets fileName for a
// confirmed file, false for a cancel. Installed by tests; none means the real chooser.
using TOpenDialogAnswer = std::function<bool(const TOpenDialog& dialog, String& fileName)>;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    String ClassName() const override { return "TOpenDialog"; }

    // Shows the chooser; true when the user confirmed a file, whose full path is then
    // FileName. On cancel FileName keeps its value.
    bool Execute();

    const String& FileName() const { return fileName_; }
    void SetFileName(const String& v) { fileName_ = v; }
    const String& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const String& v) { defaultExt_ = v; }
    // "Description|pattern|Description|pattern"; patterns may list several, split by ";".
    const String& Filter() const { return filter_; }
    void SetFilter(const String& v) { filter_ = v; }
    // 1-based, as the class library counts.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const String& Title() const { return title_; }
    void SetTitle(const String& v) { title_ = v; }
    const String& InitialDir() const { return initialDir_; }
    void SetInitialDir(const String& v) { initialDir_ = v; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions v) { options_ = v; }

    // The (description, pattern) pairs of Filter, in order.
    std::vector<std::pair<String, String>> FilterEntries() const;

    // Replaces the user's answer for every chooser until reset with an empty function.
    static void SetAnswerForTesting(TOpenDialogAnswer answer);

private:
    String fileName_;
    String defaultExt_;
    String filter_;
    int filterIndex_ = 1;
    String title_;
    String initialDir_;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

// ---- Forms ------------------------------------------------------------------------

// How a form class publishes its fields and handlers to the form description loader:
// the stand-in for the class library's run-time type information. A derived form
// gives one static table; TForm reads it by name.
struct PublishedField {
    const char* name;
    // Stores the component in the field; false when it is not of the field's class.
    bool (*bind)(TForm& form, TComponent* component);
    const char* className;
};
struct PublishedHandler {
    const char* name;
    void (*call)(TForm& form, TObject* sender);
};
struct PublishedTable {
    const char* className;
    std::vector<PublishedField> fields;
    std::vector<PublishedHandler> handlers;
};

// Table entries for a derived form `Form`:
//   Published<TForm1>::Field<&TForm1::Button1>("Button1", "TButton")
//   Published<TForm1>::Handler<&TForm1::Button1Click>("Button1Click")
template <class Form>
struct Published {
    template <auto Member>
    static PublishedField Field(const char* name, const char* className) {
        return {name,
                [](TForm& form, TComponent* component) {
                    using Pointer = std::remove_reference_t<decltype(std::declval<Form&>().*Member)>;
                    auto* typed = dynamic_cast<Pointer>(component);
                    if (typed == nullptr) return false;
                    static_cast<Form&>(form).*Member = typed;
                    return true;
                },
                className};
    }
    template <void (Form::*Method)(TObject*)>
    static PublishedHandler Handler(const char* name) {
        return {name, [](TForm& form, TObject* sender) { (static_cast<Form&>(form).*Method)(sender); }};
    }
};

// A window whose layout comes from a form description in the class library's text
// form format. The constructor reads the description, creates each control by its
// class name, sets its properties and hooks up the handlers it names; the published
// fields are bound once the derived form is complete (see BindPublishedFields).
class TForm : public TComponent {
public:
    // `description` is the text of the form description; `published` the form class's
    // table. Throws EReadError or EClassNotFound for a description it cannot follow.
    TForm(TComponent* AOwner, const String& description, const PublishedTable& published);
    ~TForm() override;
    // The derived form's class, from its published table.
    String ClassName() const override { return published_.className; }

    // Stores each described component in the published field of its name. Called by
    // TApplication::CreateForm on the complete form: writing a derived class's members
    // from the base constructor, before they exist, would be undefined behaviour.
    void BindPublishedFields();

    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);

    // Outer size and position as designed; the client area is the outer size less the
    // designed frame.
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int ClientWidth() const;
    int ClientHeight() const;
    int PixelsPerInch() const { return pixelsPerInch_; }

    // The frame the outer sizes of a description are designed with: 4-pixel borders and
    // a 20-pixel caption bar at 96 dots per inch.
    static constexpr int kDesignFrameWidth = 8;
    static constexpr int kDesignFrameHeight = 28;

    void Show();
    void Close();
    bool Visible() const;

    // The controls in tab order.
    std::vector<TControl*> TabOrderList() const;

    // Runs the handler the description names, with the form complete.
    void CallHandler(const PublishedHandler& handler, TObject* sender);

    // The window's platform handle, as the message box takes its owner.
    void* Handle() const;

    backend::FormPeer* Peer() const { return peer_.get(); }

    // The screen's scale against the designed PixelsPerInch, as (multiplier, divisor).
    std::pair<int, int> Scale() const { return {screenPixelsPerInch_, pixelsPerInch_}; }

    // Lays the controls out for the current client size (called on every resize).
    void Realign();

private:
    friend class TControl;
    friend class FormLoader;
    void placeControl(TControl& control);
    void applyTabOrder();
    std::vector<TControl*> controls() const;

    String caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int pixelsPerInch_ = 96;
    int screenPixelsPerInch_ = 96;
    const PublishedTable& published_;
    std::vector<std::pair<String, TComponent*>> described_;
    std::unique_ptr<backend::FormPeer> peer_;
};

// ---- The application --------------------------------------------------------------

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    String ClassName() const override { return "TApplication"; }

    // Connects to the display. Throws Exception when there is none.
    void Initialize();

    // Connects to the display if that has not happened yet; false, with the reason in
    // one line, when there is none. For a process entry that must not start without.
    static bool DisplayAvailable(String& problem);

    // Creates a form of class Form, owned by the application; the first becomes the
    // main form. `*reference` is set once the form is complete.
    template <class Form>
    void CreateForm(Form** reference) {
        auto* form = new Form(this);  // owned by the application from here on
        try {
            form->BindPublishedFields();
        } catch (...) {
            delete form;
            throw;
        }
        *reference = form;
        if (mainForm_ == nullptr) mainForm_ = form;
    }

    // Shows the main form and runs the message loop until it closes; then the forms are
    // destroyed.
    void Run();

    // Handles pending events and returns.
    void ProcessMessages();

    // Shows the exception's message in a message box (on standard error when no
    // display is open).
    void ShowException(const Exception& e);
    // The event dispatch's catch-all: shows what the current exception says.
    void HandleException();

    TForm* MainForm() const { return mainForm_; }
    const String& Title() const { return title_; }

private:
    friend class TForm;
    TForm* mainForm_ = nullptr;
    String title_;
    bool initialized_ = false;
};

extern TApplication* Application;

// Resources built into the executable where the platform has no resource section
// (on Windows the linker's resources are used instead). A program registers each one
// with a static EmbeddedResource; the icon `MAINICON` (an .ico file) becomes the
// windows' icon.
class EmbeddedResource {
public:
    EmbeddedResource(const char* name, const unsigned char* data, std::size_t size);
};
// The bytes registered under `name`, or null.
const std::vector<std::uint8_t>* FindEmbeddedResource(const String& name);

// The display conversion of a byte string for a view, shared by the backends:
// valid UTF-8 stays as it is, any other byte above 127 is its Windows-1252 character,
// control bytes (the zero byte among them) become visible marks. One line in, exactly
// one visual line out.
enum class ControlMarks {
    Pictures,  // U+2400 to U+2421, the Unicode control pictures
    Caret      // "^@", "^A" ... "^?", for fonts that lack the pictures
};
std::u32string DisplayCodePoints(const String& bytes, ControlMarks marks);
std::string DisplayUtf8(const String& bytes, ControlMarks marks);

}  // namespace vcl

using namespace vcl;

#endif
