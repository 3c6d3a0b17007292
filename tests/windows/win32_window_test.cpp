// What only the Windows backend has: the outer window the system frames, the native
// controls' classes and styles, keys through the dialog manager, and the system's own
// file chooser. Runs under Wine in the x86_64 build.
//
// <windows.h> comes before <vcl.h> here on purpose: vcl's names must survive the
// system's macros.
#include <windows.h>
#include <commctrl.h>
#include <dlgs.h>

#include <vcl.h>

#include <string>

#include "platform/vcl/src/testing.h"
#include "platform/vcl/win32/win32_internal.h"
#include "tests/gui/gui_test_support.h"
#include "tests/windows/window_styles.h"
#include "ui/Unit1.h"

namespace quellor::guitest {
namespace {

using wintest::classOf;
using wintest::styleWords;

HWND hwndOf(const TControl& control) {
    return dynamic_cast<vcl::win32::Win32Control&>(peerOf(control)).hwnd();
}

std::string textOf(HWND hwnd) {
    return vcl::win32::WindowText(hwnd);
}

class Win32WindowTest : public MainWindowTest {
protected:
    HWND window() const { return static_cast<HWND>(form->Handle()); }
};

TEST_F(Win32WindowTest, OuterWindowIsTheDesignedOneAroundTheClientArea) {
    RECT outer{};
    GetWindowRect(window(), &outer);
    EXPECT_EQ(outer.right - outer.left, 585);
    EXPECT_EQ(outer.bottom - outer.top, 341);
    EXPECT_EQ(peerOf(*form).clientSize().first, 577);
    EXPECT_EQ(GetWindowLongPtrA(window(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW)
        << "a sizeable window with system menu, minimise and maximise boxes";
}

TEST_F(Win32WindowTest, ControlsAreTheNativeOnesWithTheirStyles) {
    struct Row {
        const char* name;
        const char* windowClass;
        const char* styles;
    } rows[] = {
        {"Button1", "Button", "tabstop,pushbutton"},
        {"BitBtn1", "Button", "tabstop,ownerdraw"},
        {"Edit1", "Edit", "tabstop,autohscroll"},
        {"Edit2", "Edit", "tabstop,autohscroll"},
        {"BitBtn2", "Button", "tabstop,ownerdraw"},
        {"BitBtn3", "Button", "tabstop,ownerdraw"},
        {"BitBtn4", "Button", "tabstop,ownerdraw"},
        {"Memo1", "Edit", "tabstop,hscroll,vscroll,multiline,readonly,autohscroll"},
        {"BitBtn5", "Button", "tabstop,ownerdraw"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HWND hwnd = hwndOf(*dynamic_cast<TControl*>(form->FindComponent(row.name)));
        EXPECT_EQ(GetParent(hwnd), window());
        EXPECT_EQ(classOf(hwnd), row.windowClass);
        EXPECT_EQ(styleWords(hwnd), row.styles);
    }
}

TEST_F(Win32WindowTest, EscapeDoesNotCloseTheWindowAndTheLogViewTakesNoTyping) {
    form->Memo1->Lines->Add("first line");
    const std::string before = peerOf(*form->Memo1).shownText();
    PostMessageA(hwndOf(*form->Edit1), WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(hwndOf(*form->Edit1), WM_KEYUP, VK_ESCAPE, 0);
    for (const WPARAM key : {WPARAM{'x'}, WPARAM{VK_BACK}, WPARAM{VK_RETURN}}) {
        PostMessageA(hwndOf(*form->Memo1), WM_CHAR, key, 0);
    }
    PostMessageA(hwndOf(*form->Memo1), WM_KEYDOWN, VK_DELETE, 0);
    PostMessageA(hwndOf(*form->Memo1), WM_PASTE, 0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(peerOf(*form->Memo1).shownText(), before);
}

TEST_F(Win32WindowTest, LogViewFollowsTheLastLine) {
    for (int i = 0; i < 200; ++i) form->Memo1->Lines->Add("line " + std::to_string(i));
    Application->ProcessMessages();
    const HWND memo = hwndOf(*form->Memo1);
    EXPECT_EQ(SendMessageA(memo, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 199) << "the caret on the last line";
    EXPECT_GT(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 150) << "scrolled down to it";
}

// The system's open dialog, read and answered from a thread timer that its own modal
// loop dispatches.
struct ChooserTurn {
    std::string typed;  // the file name to type; empty: cancel
    bool shown = false;
    bool aviFilterFirst = false;
    bool readOnlyBoxHidden = false;
    int polls = 0;
};
ChooserTurn* turn = nullptr;

BOOL CALLBACK findOpenDialog(HWND hwnd, LPARAM found) {
    if (classOf(hwnd) == "#32770" && textOf(hwnd) == "Open" && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(found) = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK readChooserControl(HWND hwnd, LPARAM) {
    const std::string kind = classOf(hwnd);
    const std::string text = textOf(hwnd);
    if (kind == "ComboBox" && text == "AVI files (*.avi)") turn->aviFilterFirst = true;
    if (kind == "Button" && text == "Open as &read-only") turn->readOnlyBoxHidden = !IsWindowVisible(hwnd);
    return TRUE;
}

void CALLBACK answerChooser(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findOpenDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) {
        // The first dialog of a process takes a while under Wine: up to 60 s.
        if (++turn->polls >= 6000) KillTimer(nullptr, timer);
        return;
    }
    KillTimer(nullptr, timer);
    turn->shown = true;
    EnumChildWindows(dialog, readChooserControl, 0);
    if (turn->typed.empty()) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The file name field by its dialog id, not by the focus: a window another test
    // opens meanwhile can take the focus, and the name would then go nowhere.
    HWND name = GetDlgItem(dialog, cmb13);
    if (name == nullptr) name = GetDlgItem(dialog, edt1);
    SetWindowTextA(name, turn->typed.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

TEST_F(Win32WindowTest, SystemFileChooserFillsEdit1AndCancelLeavesIt) {
    vcl::testing::SetOpenDialogAnswer(nullptr);  // the system's chooser itself, answered by the timer
    test::TempDir dir;
    const std::string chosen = dir.write("clip two.avi", test::aviLike(8192, 300, 8184, 1));
    struct Case {
        const char* label;
        std::string typed;
        std::string edit1;
    } cases[] = {
        {"a file chosen by its full path", chosen, chosen},
        {"cancelled", "", chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChooserTurn current{c.typed};
        turn = &current;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, answerChooser);
        click(*form->BitBtn1);
        KillTimer(nullptr, timer);
        turn = nullptr;
        ASSERT_TRUE(current.shown) << "no file chooser opened";
        EXPECT_TRUE(current.aviFilterFirst) << "the chooser starts on \"AVI files (*.avi)\"";
        EXPECT_TRUE(current.readOnlyBoxHidden) << "the chooser shows no read-only box";
        EXPECT_EQ(form->Edit1->Text(), c.edit1);
    }
    EXPECT_EQ(form->Memo1->Lines->Count(), 0) << "choosing logs nothing";
}

}  // namespace
}  // namespace quellor::guitest

namespace quellor::guitest {
namespace {

using wintest::classOf;

// Quellor Rescue's controls are the system's own: the common controls' list view in
// report view (whole rows, the selection shown without the focus), progress bar and
// status bar, a check box, a static label, and the painted box's own class.
TEST_F(RescueWindowTest, RescueControlsAreTheNativeOnes) {
    const auto hwndOf = [](const TControl& control) {
        return dynamic_cast<vcl::win32::Win32Control&>(peerOf(control)).hwnd();
    };
    struct Row {
        TControl* control;
        const char* windowClass;
    } rows[] = {
        {form->ClipList, "SysListView32"},   {form->Progress, "msctls_progress32"},
        {form->StatusBar, "msctls_statusbar32"}, {form->SubfoldersCheck, "Button"},
        {form->DonorsLabel, "Static"},       {form->MapBox, "QuellorPaintBox"},
        {form->FixButton, "Button"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control->Name());
        EXPECT_EQ(classOf(hwndOf(*row.control)), row.windowClass);
    }
    const auto listStyle = static_cast<DWORD>(GetWindowLongPtrA(hwndOf(*form->ClipList), GWL_STYLE));
    EXPECT_EQ(listStyle & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_NE(listStyle & LVS_OWNERDATA, 0u) << "the list asks for the cells it shows";
    EXPECT_NE(listStyle & LVS_SHOWSELALWAYS, 0u);
    EXPECT_EQ(listStyle & LVS_SINGLESEL, 0u) << "several clips can be selected";
    EXPECT_NE(SendMessageA(hwndOf(*form->ClipList), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT, 0);
    EXPECT_EQ(GetWindowLongPtrA(hwndOf(*form->SubfoldersCheck), GWL_STYLE) & BS_TYPEMASK, BS_AUTOCHECKBOX);
    EXPECT_FALSE(IsWindowEnabled(hwndOf(*form->FixButton))) << "nothing to fix before a folder is read";
    // Files dropped from the shell reach the window.
    EXPECT_NE(GetWindowLongPtrA(static_cast<HWND>(form->Handle()), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

// Another window made active and then this one again, as a user switches between
// programs: the focus comes back to the control that had it, never to the window
// itself, where a typed letter would press the button it is the access key of ("o":
// Open folder, whose chooser would open). Meanwhile the field keeps the window's focus.
TEST_F(RescueWindowTest, TheFocusComesBackToItsControlWhenTheWindowIsActiveAgain) {
    const HWND window = static_cast<HWND>(form->Handle());
    const HWND field = dynamic_cast<vcl::win32::Win32Control&>(peerOf(*form->FolderEdit)).hwnd();
    form->FolderEdit->SetFocus();
    HWND other = CreateWindowExA(0, "STATIC", "another program", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(other);
    Application->ProcessMessages();
    EXPECT_NE(GetFocus(), field);
    EXPECT_TRUE(peerOf(*form->FolderEdit).focused()) << "the field keeps the window's focus";

    SetActiveWindow(window);
    Application->ProcessMessages();
    EXPECT_NE(GetFocus(), window) << "the window itself has the focus";
    // Another test's window may take the activation meanwhile: then no window of this
    // thread has the focus, and the field still keeps this one's.
    if (GetActiveWindow() == window) EXPECT_EQ(GetFocus(), field);
    EXPECT_TRUE(peerOf(*form->FolderEdit).focused());
    typeText(*form, "old clips");
    EXPECT_EQ(form->FolderEdit->Text(), "old clips");
    DestroyWindow(other);
}

}  // namespace
}  // namespace quellor::guitest
