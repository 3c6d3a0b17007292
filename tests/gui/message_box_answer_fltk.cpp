// Answers an FLTK message box from a timer that runs inside the box's own loop.
#include "tests/gui/fltk_test_support.h"  // first: see there

#include <FL/Fl_Button.H>

namespace quellor::guitest {
namespace {

struct BoxWatch {
    MessageBoxSeen seen;
    int polls = 0;
};

void pollForBox(void* data) {
    auto* watch = static_cast<BoxWatch*>(data);
    Fl_Window* box = Fl::modal();
    if (box == nullptr || !box->shown()) {
        // Give up after about five seconds: the action showed no box.
        if (++watch->polls < 500) Fl::repeat_timeout(0.01, pollForBox, data);
        return;
    }
    watch->seen.shown = true;
    watch->seen.caption = box->label() != nullptr ? box->label() : "";
    std::vector<Fl_Button*> buttons;
    for (Fl_Widget* w : allWidgets(*box)) {
        if (auto* button = dynamic_cast<Fl_Button*>(w)) buttons.push_back(button);
    }
    for (int i = 0; i < box->children(); ++i) {
        Fl_Widget* child = box->child(i);
        if (dynamic_cast<Fl_Button*>(child) == nullptr && child->label() != nullptr) watch->seen.text = child->label();
    }
    for (Fl_Button* b : buttons) watch->seen.buttons.emplace_back(b->label() != nullptr ? b->label() : "");
    if (!buttons.empty()) buttons.front()->do_callback();
}

}  // namespace

MessageBoxSeen answerMessageBoxDuring(const std::function<void()>& action) {
    BoxWatch watch;
    Fl::add_timeout(0.01, pollForBox, &watch);
    action();
    Fl::remove_timeout(pollForBox, &watch);
    return watch.seen;
}

}  // namespace quellor::guitest
