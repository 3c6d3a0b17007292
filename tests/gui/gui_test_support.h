// The window's tests on every backend share this fixture: a display, the peers behind
// a form and its controls (geometry, clicks, shown text), and a way to answer the next
// message box. Files, folders and logs come from tests/support/test_support.h.
#ifndef QUELLOR_TESTS_GUI_TEST_SUPPORT_H
#define QUELLOR_TESTS_GUI_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <vcl.h>

#include "platform/vcl/src/backend.h"
#include "tests/support/test_support.h"
#include "ui/Unit1.h"

namespace quellor::guitest {

using namespace vcl;

// Connects to the display once; fails the test when there is none.
void requireDisplay();

// A test with the main window created and shown; it is destroyed afterwards.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TForm1* form = nullptr;
};

backend::FormPeer& peerOf(const TForm& form);
backend::ControlPeer& peerOf(const TControl& control);
backend::EditPeer& peerOf(const TEdit& edit);
backend::MemoPeer& peerOf(const TMemo& memo);

// Presses a button the way the toolkit does when it is clicked, then handles what
// that set off.
void click(TButton& button);

// What a message box showed: its caption, its text and the labels of its buttons.
struct MessageBoxSeen {
    bool shown = false;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons;
};
// Runs `action`; the first modal box it opens is read and answered with its first
// button, from inside the box's own loop. One implementation per backend
// (message_box_answer_fltk.cpp, message_box_answer_win32.cpp).
MessageBoxSeen answerMessageBoxDuring(const std::function<void()>& action);

}  // namespace quellor::guitest

#endif
