// Shared by the FLTK backend's own tests: the live widgets behind the peers and key
// presses sent through FLTK.
#ifndef QUELLOR_TESTS_GUI_FLTK_TEST_SUPPORT_H
#define QUELLOR_TESTS_GUI_FLTK_TEST_SUPPORT_H

// gtest first: the X headers define Bool, which gtest declares a function of.
#include "tests/gui/gui_test_support.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

// <X11/X.h> names the mouse buttons Button1..Button5 as macros, and the form has a
// field Button1; gtest has a None. Include this header first: it brings the X headers,
// then drops their clashing macros.
#undef Button1
#undef Button2
#undef Button3
#undef Button4
#undef Button5
#undef None

namespace quellor::guitest {

Fl_Widget& liveWidget(const TControl& control);
// Every widget inside a group, children before grandchildren of the next child.
std::vector<Fl_Widget*> allWidgets(Fl_Group& group);
Fl_Window& liveWindow(const TForm& form);

// Sends one key press to the widget with the keyboard focus, as FLTK delivers it.
void pressKey(int key, const char* text, int state = 0);

}  // namespace quellor::guitest

#endif
