// MessageBoxA (user32) on X11, drawn with FLTK, for the About box and for exceptions
// shown by the event dispatch. The owner handle is the owner's top-level window as
// the FLTK backend hands it out (an Fl_Window); the box is modal and centred over it.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/vcl/src/backend.h"

namespace {

// The text exactly as given: no "@" symbols, no "&" shortcuts, "\n" breaks the line.
class MessageText final : public Fl_Box {
public:
    MessageText(int x, int y, int w, int h, std::string text) : Fl_Box(x, y, w, h), text_(std::move(text)) {
        box(FL_NO_BOX);
        // Kept as the label too, for whoever inspects the box; draw() paints it.
        copy_label(text_.c_str());
    }
    void draw() override {
        fl_font(FL_HELVETICA, kTextSize);
        fl_color(FL_BLACK);
        fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE, nullptr, 0);
    }
    static constexpr int kTextSize = 14;

private:
    std::string text_;
};

void closeBox(Fl_Widget* w, void*) {
    w->window()->hide();
}

}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    // One OK button and no icon is all this box draws; other styles are refused
    // rather than shown wrongly.
    if (uType != MB_OK) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The same connection the windows use.
    std::string problem;
    if (!vcl::backend::connected() && !vcl::backend::connect(problem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const std::string text = lpText != nullptr ? lpText : "";
    // A null caption means "Error", as on Windows.
    const std::string caption = lpCaption != nullptr ? lpCaption : "Error";

    fl_font(FL_HELVETICA, MessageText::kTextSize);
    int textW = 0, textH = 0;
    fl_measure(text.c_str(), textW, textH, 0);
    constexpr int kMargin = 20, kButtonW = 80, kButtonH = 26;
    const int w = std::max(textW + 2 * kMargin, kButtonW + 2 * kMargin + 80);
    const int h = kMargin + textH + kMargin + kButtonH + kMargin / 2;

    Fl_Double_Window box(w, h);
    box.copy_label(caption.c_str());
    MessageText message(kMargin, kMargin, textW + 1, textH, text);
    Fl_Return_Button ok((w - kButtonW) / 2, h - kMargin / 2 - kButtonH, kButtonW, kButtonH, "OK");
    ok.callback(closeBox);
    box.end();
    // The close box and Escape answer OK, as a box with one OK button does.
    box.callback(closeBox);
    box.set_modal();
    if (auto* owner = static_cast<Fl_Window*>(hWnd); owner != nullptr && owner->shown()) {
        box.position(owner->x() + (owner->w() - w) / 2, owner->y() + (owner->h() - h) / 2);
    }
    box.show();
    while (box.shown()) Fl::wait();
    return IDOK;
}
