// Forms built from a form description, the application that runs them, and the
// resources a program builds in.
#ifndef QUELLOR_VCL_FORMS_H
#define QUELLOR_VCL_FORMS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <vcl/classes.h>
#include <vcl/controls.h>
#include <vcl/graphics.h>
#include <vcl/system.h>

namespace vcl {

namespace backend {
class FormPeer;
}  // namespace backend

// How a form class publishes its fields and handlers to the form description loader,
// by name. A derived form gives one static table; TForm reads it.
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

// A window whose layout comes from a form description in the text form format. The
// constructor reads the description, creates each control by its class name, lets it
// read its properties and hooks up the handlers it names; the published fields are
// bound once the derived form is complete (see BindPublishedFields).
class TForm : public TComponent {
public:
    // `description` is the text of the form description; `published` the form class's
    // table. Throws EReadError or EClassNotFound for a description it cannot follow.
    TForm(TComponent* AOwner, const String& description, const PublishedTable& published);
    ~TForm() override;
    // The derived form's class, from its published table.
    String ClassName() const override { return published_.className; }
    bool ReadProperty(PropertyReader& property) override;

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

    // The control that has the keyboard focus when the window is shown (the description's
    // ActiveControl): typing at once goes there. None: the first in tab order.
    TControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TControl* control) { activeControl_ = control; }

    void Show();
    void Close();
    bool Visible() const;

    // The client area as it is now, in the designed pixels (at PixelsPerInch), and a
    // new one for it; for a window that remembers its size.
    std::pair<int, int> CurrentClientSize() const;
    void SetCurrentClientSize(int clientWidth, int clientHeight);

    // Runs when the user closes the window from its frame, before it goes.
    TNotifyEvent OnClose;
    // Runs after the window's client area changed size and the controls were laid out.
    TNotifyEvent OnResize;
    // Files and folders dropped onto the window where no enabled text field stands, as
    // paths (a drop onto a field is the field's: TEdit::DropFiles). The window takes such
    // drops only once AcceptDroppedFiles was called; its fields take theirs always.
    std::function<void(TObject* Sender, const std::vector<String>& paths)> OnDropFiles;
    // Starts taking drops onto the window (after OnDropFiles is set).
    void AcceptDroppedFiles();

    // The controls in tab order.
    std::vector<TControl*> TabOrderList() const;

    // Runs the handler the description names, with the form complete.
    void CallHandler(const PublishedHandler& handler, TObject* sender);

    // The window's platform handle, as the message box takes its owner.
    void* Handle() const;

    // The screen's scale against the designed PixelsPerInch, as (multiplier, divisor).
    std::pair<int, int> Scale() const { return {screenPixelsPerInch_, pixelsPerInch_}; }

    // Lays the controls out for the current client size (called on every resize).
    void Realign();

private:
    friend class InternalAccess;
    void placeControl(TControl& control);
    void applyTabOrder();
    std::vector<TControl*> controls() const;
    // Enter and Escape: the enabled Default or Cancel button, if the form has one.
    bool pressDialogButton(bool enter);
    // A drop at a point of the client area: the enabled field it lands on, else the form.
    void dropFiles(const std::vector<std::string>& paths, int x, int y);
    bool takesDrops_ = false;

    String caption_;
    TColor color_ = clBtnFace;
    TFont font_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int pixelsPerInch_ = 96;
    int screenPixelsPerInch_ = 96;
    String activeControlName_;
    TControl* activeControl_ = nullptr;
    const PublishedTable& published_;
    std::vector<std::pair<String, TComponent*>> described_;
    std::unique_ptr<backend::FormPeer> peer_;
};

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
        auto form = std::make_unique<Form>(this);
        form->BindPublishedFields();
        *reference = form.release();  // owned by the application from here on
        if (mainForm_ == nullptr) mainForm_ = *reference;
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
    friend class InternalAccess;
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

}  // namespace vcl

#endif
