// Shared by the window's tests on every backend: a display, the peers behind a form and
// its controls (geometry, clicks, shown text), small AVI files on disk, and a way to
// answer the next message box.
#ifndef QUELLOR_TESTS_GUI_TEST_SUPPORT_H
#define QUELLOR_TESTS_GUI_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <vcl.h>

#include "platform/vcl/src/backend.h"
#include "ui/Unit1.h"

namespace quellor::guitest {

using namespace vcl;

// Connects to the display once; fails the test when there is none.
void RequireDisplay();

// A test with the main window created and shown; it is destroyed afterwards.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TForm1* form = nullptr;
};

backend::FormPeer& PeerOf(const TForm& form);
backend::ControlPeer& PeerOf(const TControl& control);
backend::EditPeer& PeerOf(const TEdit& edit);
backend::MemoPeer& PeerOf(const TMemo& memo);

// Presses a button the way the toolkit does when it is clicked, then handles what
// that set off.
void Click(TButton& button);

// A leading block of a RIFF/AVI file: "RIFF", size, "AVI ", "LIST", listSize, "hdrl",
// then filler, `total` bytes long.
std::vector<std::uint8_t> AviBytes(std::uint32_t listSize, std::size_t total = 8192, std::uint8_t fill = 0x11);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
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
// button, from inside the box's own loop. One implementation per backend
// (message_box_answer_fltk.cpp, message_box_answer_win32.cpp).
MessageBoxSeen AnswerMessageBoxDuring(const std::function<void()>& action);

}  // namespace quellor::guitest

#endif
