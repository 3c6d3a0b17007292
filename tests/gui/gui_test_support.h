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
#include "ui/rescue_form.h"

namespace quellor::guitest {

using namespace vcl;

// Connects to the display once; fails the test when there is none.
void requireDisplay();

// Every chooser a test does not answer itself (vcl::testing::SetOpenDialogAnswer,
// SetSelectDirectoryAnswer) fails the test and is cancelled at once, never shown: a
// system chooser waits for a user, and nobody would end it. The window fixtures set
// this up; a test of the system's own chooser resets the answer to none.
void refuseUnansweredChoosers();

// A test with the main window created and shown; it is destroyed afterwards.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TForm1* form = nullptr;
};

// A test with the rescue window created and shown, keeping its undo records in a
// folder of its own; it is destroyed afterwards.
class RescueWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Handles events until the window is idle (nothing read, fixed or undone) and the
    // selected clip's map has arrived; fails the test after `seconds`.
    void waitUntilIdle(double seconds = 60);
    TRescueForm* form = nullptr;
    test::TempDir state;
};

backend::FormPeer& peerOf(const TForm& form);
backend::ControlPeer& peerOf(const TControl& control);
backend::EditPeer& peerOf(const TEdit& edit);
backend::MemoPeer& peerOf(const TMemo& memo);

// Presses a button the way the toolkit does when it is clicked, then handles what
// that set off.
void click(TButton& button);

// Files dropped onto the middle of a control, as the desktop drops them there.
void dropOn(TForm& form, const TControl& control, const std::vector<std::string>& paths);

// A key pressed in the window, as the keyboard delivers it to the control with the
// focus (and from there to the window and its dialog keys). One implementation per
// backend (keys_fltk.cpp, keys_win32.cpp).
enum class Key { Enter, Escape, Delete, Tab, Down };
void pressKey(TForm& form, Key key);
// Alt and a letter: a control's access key.
void pressAltKey(TForm& form, char letter);
// Printable characters typed, each as the keyboard delivers it to the control with the focus.
void typeText(TForm& form, const std::string& text);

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
