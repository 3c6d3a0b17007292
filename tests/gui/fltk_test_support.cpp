#include "tests/gui/fltk_test_support.h"

#include <cstring>
#include <stdexcept>

#include "platform/vcl/fltk/fltk_widgets.h"

namespace quellor::guitest {

Fl_Widget& liveWidget(const TControl& control) {
    Fl_Widget* widget = vcl::fltk::WidgetOf(peerOf(control));
    if (widget == nullptr) throw std::runtime_error("no live widget for " + control.Name());
    return *widget;
}

std::vector<Fl_Widget*> allWidgets(Fl_Group& group) {
    std::vector<Fl_Widget*> out;
    for (int i = 0; i < group.children(); ++i) {
        out.push_back(group.child(i));
        if (auto* inner = group.child(i)->as_group()) {
            const std::vector<Fl_Widget*> nested = allWidgets(*inner);
            out.insert(out.end(), nested.begin(), nested.end());
        }
    }
    return out;
}

Fl_Window& liveWindow(const TForm& form) {
    Fl_Window* window = vcl::fltk::WindowOf(peerOf(form));
    if (window == nullptr) throw std::runtime_error("no live window for " + form.Name());
    return *window;
}

void pressKey(int key, const char* text, int state) {
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, Fl::first_window());
}

}  // namespace quellor::guitest
