// Pastes into the path fields and a log line of megabytes, on FLTK. Runs on a display
// of its own (see CMakeLists.txt): the selections belong to the whole display.
// For fl_message_window, the window FLTK 1.3 holds this program's selections with.
#define FL_INTERNALS
#include "tests/gui/fltk_test_support.h"  // first: see there

#include <FL/Fl_Text_Display.H>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/vcl/fltk/log_view.h"
#include "platform/vcl/fltk/path_field.h"
#include "ui/Unit1.h"

namespace quellor::guitest {
namespace {

// A selection held by another program: xclip, serving `text` until it is stopped.
class OtherProgramsSelection {
public:
    OtherProgramsSelection(const char* selection, const std::string& text) {
        int input[2];
        if (::pipe(input) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::close(input[0]);
            ::close(input[1]);
            // -quiet keeps xclip in the foreground, and talking: not into the test's output.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execlp("xclip", "xclip", "-selection", selection, "-quiet", "-i", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(input[0]);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t wrote = ::write(input[1], text.data() + at, text.size() - at);
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
        }
        ::close(input[1]);
        // xclip takes the selection once it has read all of it.
        atom_ = XInternAtom(fl_display, selection == std::string("primary") ? "PRIMARY" : "CLIPBOARD", False);
        for (int i = 0; i < 500; ++i) {
            owner_ = XGetSelectionOwner(fl_display, atom_);
            if (owner_ != 0 && owner_ != fl_message_window) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("xclip did not take the selection");
    }
    ~OtherProgramsSelection() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        // The server lets go of a gone client's selection only when it notices the closed
        // connection, which can come after the process is reaped: until then the next
        // case's wait would take the dead owner for the new one, and its paste go unanswered.
        for (int i = 0; i < 500 && XGetSelectionOwner(fl_display, atom_) == owner_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    OtherProgramsSelection(const OtherProgramsSelection&) = delete;
    OtherProgramsSelection& operator=(const OtherProgramsSelection&) = delete;

private:
    pid_t pid_ = -1;
    Atom atom_ = 0;
    Window owner_ = 0;
};

using ClipboardTest = MainWindowTest;

enum class Gesture { CtrlV, ShiftInsert, MiddleButton };

void paste(Fl_Widget& field, Gesture gesture) {
    Fl::focus(&field);
    switch (gesture) {
        case Gesture::CtrlV:
            pressKey('v', "\x16", FL_CTRL);
            break;
        case Gesture::ShiftInsert:
            pressKey(FL_Insert, "", FL_SHIFT);
            break;
        case Gesture::MiddleButton:
            Fl::e_x = field.x() + 5;
            Fl::e_y = field.y() + 5;
            Fl::e_x_root = field.window()->x() + Fl::e_x;
            Fl::e_y_root = field.window()->y() + Fl::e_y;
            Fl::e_keysym = FL_Button + FL_MIDDLE_MOUSE;
            Fl::e_state = FL_BUTTON2;
            Fl::handle(FL_PUSH, field.window());
            Fl::e_state = 0;
            Fl::handle(FL_RELEASE, field.window());
            break;
    }
    Application->ProcessMessages();
}

TEST_F(ClipboardTest, PathFieldsTakeAnyPasteAndRefuseWhatNoPathCanBe) {
    constexpr std::size_t kLongest = vcl::fltk::PathField::kMaxPasteBytes;
    ASSERT_EQ(kLongest, 32767u) << "the longest path Windows takes";
    struct Case {
        const char* label;
        const char* selection;
        std::string text;
        Gesture gesture;
        bool taken;
    } cases[] = {
        {"a path from another program", "clipboard", "/videos/clip 1.avi", Gesture::CtrlV, true},
        {"Shift+Insert", "clipboard", "/videos/clip 2.avi", Gesture::ShiftInsert, true},
        {"the middle button pastes the primary selection", "primary", "/videos/clip 3.avi", Gesture::MiddleButton, true},
        {"the longest a path can be", "clipboard", std::string(kLongest, 'a'), Gesture::CtrlV, true},
        {"one byte longer", "clipboard", std::string(kLongest + 1, 'b'), Gesture::CtrlV, false},
        {"2 MB from the clipboard", "clipboard", std::string(2 << 20, 'c'), Gesture::CtrlV, false},
        {"2 MB from the primary selection", "primary", std::string(2 << 20, 'd'), Gesture::MiddleButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        form->Edit1->SetText("");
        OtherProgramsSelection owner(c.selection, c.text);
        paste(liveWidget(*form->Edit1), c.gesture);
        const std::string field = form->Edit1->Text();
        EXPECT_TRUE(field == (c.taken ? c.text : "")) << "the field holds " << field.size() << " bytes";
        EXPECT_TRUE(form->Visible());
    }
}

TEST_F(ClipboardTest, ThisProgramsOwnClipboardIsBoundedToo) {
    struct Case {
        const char* label;
        std::string text;
        bool taken;
    } cases[] = {
        {"a path copied from the other field", "/videos/own.avi", true},
        {"a text longer than any path", std::string(40000, 'e'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        form->Edit1->SetText("");
        form->Edit2->SetText(c.text);
        Fl::focus(&liveWidget(*form->Edit2));
        pressKey('a', "\x01", FL_CTRL);
        pressKey('c', "\x03", FL_CTRL);
        ASSERT_EQ(XGetSelectionOwner(fl_display, XInternAtom(fl_display, "CLIPBOARD", False)), fl_message_window);
        paste(liveWidget(*form->Edit1), Gesture::CtrlV);
        const std::string field = form->Edit1->Text();
        EXPECT_TRUE(field == (c.taken ? c.text : "")) << "the field holds " << field.size() << " bytes";
    }
}

// Takes what a paste delivers.
class PasteReceiver final : public Fl_Widget {
public:
    PasteReceiver() : Fl_Widget(0, 0, 1, 1) {}
    void draw() override {}
    int handle(int event) override {
        if (event != FL_PASTE) return 0;
        text.assign(Fl::event_text(), static_cast<std::size_t>(Fl::event_length()));
        return 1;
    }
    std::string text;
};

int xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

TEST_F(ClipboardTest, LogViewDrawsAMegabyteLineCutAndCopiesItWhole) {
    constexpr std::size_t kDrawn = vcl::fltk::LogView::kDrawnLineBytes;
    std::string utf8Line = "a";
    while (utf8Line.size() < (3u << 20)) utf8Line += "\xC3\xA9";  // "é"
    struct Case {
        const char* label;
        std::string line;
        std::size_t shownBytes;  // of the line, before the mark
    } cases[] = {
        {"4 MiB of ASCII", std::string(4u << 20, 'x'), kDrawn},
        {"3 MiB of UTF-8, cut on a character boundary", utf8Line, kDrawn - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TForm1* fresh = nullptr;
        Application->CreateForm(&fresh);
        std::unique_ptr<TForm1> owned(fresh);
        fresh->Show();
        XSync(fl_display, False);
        xErrors = 0;
        const XErrorHandler previous = XSetErrorHandler(countXError);
        fresh->Memo1->Lines->Add(c.line);
        fresh->Memo1->Lines->Add("the line after");
        for (int i = 0; i < 5; ++i) Application->ProcessMessages();
        Fl::flush();
        XSync(fl_display, False);
        XSetErrorHandler(previous);
        EXPECT_EQ(xErrors, 0) << "drawing the line raised X errors";
        EXPECT_TRUE(fresh->Visible());

        EXPECT_TRUE(fresh->Memo1->Lines->Strings(0) == c.line) << "the log keeps the line whole";
        const std::string shown = peerOf(*fresh->Memo1).shownText();
        EXPECT_TRUE(shown == c.line.substr(0, c.shownBytes) + "\xE2\x80\xA6" + "\nthe line after")
            << "the view shows " << shown.size() << " bytes";

        Fl::focus(&liveWidget(*fresh->Memo1));
        pressKey('a', "\x01", FL_CTRL);
        pressKey('c', "\x03", FL_CTRL);
        PasteReceiver receiver;
        Fl::paste(receiver, 1);
        EXPECT_EQ(receiver.text.size(), c.line.size() + std::string("\nthe line after").size());
        EXPECT_TRUE(receiver.text == c.line + "\nthe line after") << "Ctrl+C copies the line whole";
    }
}

}  // namespace
}  // namespace quellor::guitest
