// Shared by the window's tests: a display, the live FLTK widget behind a control, small
// AVI files on disk and a way to answer the next message box.
#ifndef QUELLOR_TESTS_GUI_SUPPORT_H
#define QUELLOR_TESTS_GUI_SUPPORT_H

#include <gtest/gtest.h>

#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

// <X11/X.h> names the mouse buttons Button1..Button5 as macros, and the form has a
// field Button1; gtest has a None. Include this header first: it brings gtest, then
// the X headers, then drops their clashing macros.
#undef Button1
#undef Button2
#undef Button3
#undef Button4
#undef Button5
#undef None

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vcl.h>

namespace quellor::guitest {

// Connects to the display once; fails the test when there is none.
void RequireDisplay();

Fl_Widget& LiveWidget(const TControl& control);
Fl_Window& LiveWindow(const TForm& form);

// A leading block of a RIFF/AVI file: "RIFF", size, "AVI ", "LIST", listSize, "hdrl",
// then filler, `total` bytes long.
std::vector<std::uint8_t> AviBytes(std::uint32_t listSize, std::size_t total = 8192, std::uint8_t fill = 0x11);

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadAll(const std::filesystem::path& file);

// What a message box showed: its caption, its text and the labels of its buttons.
struct MessageBoxSeen {
    bool shown = false;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
};
// Runs `action`; the first modal box it opens is read and answered with its first
// button (from inside the box's own loop).
MessageBoxSeen AnswerMessageBoxDuring(const std::function<void()>& action);

}  // namespace quellor::guitest

#endif
