// The main window as built from its description, checked on the live FLTK widgets.
#include "GuiTestSupport.h"  // first: see there

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Display.H>
#include <gtest/gtest.h>

#include <cstring>

#include "backend.h"
#include "Unit1.h"

namespace quellor::guitest {
namespace {

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        RequireDisplay();
        Application->CreateForm(&form);
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override { delete form; }
    TForm1* form = nullptr;
};

struct Row {
    const char* name;
    const char* className;
    const char* caption;  // null for controls without one
    TBounds designed;
    TAnchors anchors;
    int tabOrder;
};

const Row kRows[] = {
    {"Button1", "TButton", "About", {517, 0, 53, 17}, {akTop, akRight}, 0},
    {"BitBtn1", "TBitBtn", "Edit file ...", {12, 28, 85, 25}, {akLeft, akTop}, 1},
    {"Edit1", "TEdit", nullptr, {108, 32, 398, 19}, {akLeft, akTop, akRight}, 2},
    {"Edit2", "TEdit", nullptr, {108, 72, 398, 19}, {akLeft, akTop, akRight}, 3},
    {"BitBtn2", "TBitBtn", "Copy from ...", {12, 68, 85, 25}, {akLeft, akTop}, 4},
    {"BitBtn3", "TBitBtn", "Read", {517, 28, 53, 25}, {akTop, akRight}, 5},
    {"BitBtn4", "TBitBtn", "Read", {517, 68, 52, 25}, {akTop, akRight}, 6},
    {"Memo1", "TMemo", nullptr, {0, 136, 577, 177}, {akLeft, akTop, akRight, akBottom}, 7},
    {"BitBtn5", "TBitBtn", "Copy", {516, 104, 53, 25}, {akTop, akRight}, 8},
};

// Where a row's control must be when the client area has grown by (dw, dh).
TBounds expectedAfterGrowth(const Row& row, int dw, int dh) {
    TBounds b = row.designed;
    const bool left = row.anchors.Contains(akLeft), right = row.anchors.Contains(akRight);
    const bool bottom = row.anchors.Contains(akBottom);
    if (left && right) b.Width += dw;
    else if (right) b.Left += dw;
    if (bottom) b.Height += dh;
    return b;
}

void expectGeometry(TForm1& form, int dw, int dh, const char* stage) {
    Fl_Window& window = LiveWindow(form);
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(stage) + ": " + row.name);
        auto* control = dynamic_cast<TControl*>(form.FindComponent(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->ClassName(), row.className);
        Fl_Widget& live = LiveWidget(*control);
        const TBounds expected = expectedAfterGrowth(row, dw, dh);
        EXPECT_EQ(live.x(), expected.Left);
        EXPECT_EQ(live.y(), expected.Top);
        EXPECT_EQ(live.w(), expected.Width);
        EXPECT_EQ(live.h(), expected.Height);
        EXPECT_TRUE(control->Anchors() == row.anchors);
        // Keyboard focus follows the window's child order.
        EXPECT_EQ(window.find(live), row.tabOrder);
        EXPECT_EQ(control->TabOrder(), row.tabOrder);
        if (row.caption != nullptr) {
            EXPECT_STREQ(live.label(), row.caption);
        }
    }
}

TEST_F(FormTest, ControlsStandWhereTheDescriptionPutsThem) {
    Fl_Window& window = LiveWindow(*form);
    EXPECT_STREQ(window.label(), "Quellor");
    EXPECT_EQ(window.w(), 577);
    EXPECT_EQ(window.h(), 313);
    EXPECT_EQ(window.color(), fl_rgb_color(240, 240, 240)) << "clBtnFace";
    EXPECT_EQ(window.children(), 9) << "the two file choosers have no widget";
    expectGeometry(*form, 0, 0, "as designed");
}

TEST_F(FormTest, WideningAndHeighteningMoveAndStretchByAnchors) {
    Fl_Window& window = LiveWindow(*form);
    window.resize(window.x(), window.y(), 577 + 140, 313);
    Application->ProcessMessages();
    expectGeometry(*form, 140, 0, "wider");
    window.resize(window.x(), window.y(), 577 + 140, 313 + 90);
    Application->ProcessMessages();
    expectGeometry(*form, 140, 90, "wider and taller");
    window.resize(window.x(), window.y(), 577, 313);
    Application->ProcessMessages();
    expectGeometry(*form, 0, 0, "back to the designed size");
}

TEST_F(FormTest, FontsColoursAndBordersAreTheDescriptions) {
    // Path fields: borderless, the window's navy 12-pixel font.
    for (TEdit* edit : {form->Edit1, form->Edit2}) {
        SCOPED_TRACE(edit->Name());
        auto& input = dynamic_cast<Fl_Input&>(LiveWidget(*edit));
        EXPECT_EQ(input.box(), FL_FLAT_BOX);
        EXPECT_EQ(input.textsize(), 12);
        EXPECT_EQ(input.textcolor(), fl_rgb_color(0, 0, 128));
        EXPECT_EQ(edit->Text(), "") << "starts empty";
    }
    for (TButton* button : {form->Button1, static_cast<TButton*>(form->BitBtn1), static_cast<TButton*>(form->BitBtn5)}) {
        SCOPED_TRACE(button->Name());
        auto& live = dynamic_cast<Fl_Button&>(LiveWidget(*button));
        EXPECT_EQ(live.labelsize(), 12);
        EXPECT_EQ(live.labelcolor(), fl_rgb_color(0, 0, 128));
    }
    // Log view: its own colours, 11-pixel Courier New, borderless, both scroll bars.
    auto& memo = dynamic_cast<Fl_Text_Display&>(LiveWidget(*form->Memo1));
    EXPECT_EQ(memo.color(), fl_rgb_color(255, 248, 240));
    EXPECT_EQ(memo.textcolor(), fl_rgb_color(176, 114, 87));
    EXPECT_EQ(memo.textsize(), 11);
    EXPECT_STREQ(Fl::get_font(memo.textfont()), " Courier New") << "plain style, family by name";
    EXPECT_EQ(memo.box(), FL_FLAT_BOX);
    EXPECT_TRUE(form->Memo1->ReadOnly());
    EXPECT_EQ(form->Memo1->Lines->Count(), 0) << "starts empty";
    int scrollBars = 0;
    for (int i = 0; i < memo.children(); ++i) scrollBars += memo.child(i)->visible() ? 1 : 0;
    EXPECT_EQ(scrollBars, 2) << "both scroll bars, even with nothing to scroll";
}

// Sends one key press to the widget with the keyboard focus.
void pressKey(int key, const char* text, int state = 0) {
    Fl::e_keysym = key;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    Fl::e_state = state;
    Fl::handle(FL_KEYBOARD, Fl::first_window());
}

TEST_F(FormTest, LogViewTakesNoTypingButSelectsAndCopies) {
    form->Memo1->Lines->Add("first line");
    form->Memo1->Lines->Add("second line");
    auto& memo = dynamic_cast<Fl_Text_Display&>(LiveWidget(*form->Memo1));
    Fl::focus(&memo);
    const std::string before = form->Memo1->Peer() != nullptr
        ? static_cast<backend::MemoPeer*>(form->Memo1->Peer())->shownText() : "";
    ASSERT_EQ(before, "first line\nsecond line");

    pressKey('x', "x");
    pressKey(FL_BackSpace, "");
    pressKey(FL_Delete, "");
    pressKey(FL_Enter, "\r");
    pressKey('v', "", FL_CTRL);
    pressKey('x', "", FL_CTRL);
    EXPECT_EQ(static_cast<backend::MemoPeer*>(form->Memo1->Peer())->shownText(), before);

    pressKey('a', "", FL_CTRL);
    ASSERT_NE(memo.buffer(), nullptr);
    char* selected = memo.buffer()->selection_text();
    EXPECT_STREQ(selected, "first line\nsecond line") << "Ctrl+A selects the whole log";
    std::free(selected);
}

TEST_F(FormTest, EscapeDoesNotCloseTheWindow) {
    Fl_Window& window = LiveWindow(*form);
    Fl::focus(&LiveWidget(*form->Edit1));
    Fl::e_keysym = FL_Escape;
    Fl::e_text = const_cast<char*>("\033");
    Fl::e_length = 1;
    Fl::e_state = 0;
    Fl::handle(FL_KEYBOARD, &window);
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
}

TEST_F(FormTest, FollowsTheLastLineAsLinesAreAdded) {
    auto& memo = dynamic_cast<Fl_Text_Display&>(LiveWidget(*form->Memo1));
    for (int i = 0; i < 200; ++i) form->Memo1->Lines->Add("line " + std::to_string(i));
    Application->ProcessMessages();
    EXPECT_EQ(memo.insert_position(), memo.buffer()->line_start(memo.buffer()->length()));
    // The last line is within the visible rows: the view scrolled down to it.
    int x = 0, y = 0;
    EXPECT_EQ(memo.position_to_xy(memo.buffer()->length(), &x, &y), 1);
    EXPECT_EQ(form->Memo1->Lines->Count(), 200);
}

TEST_F(FormTest, WindowCarriesTheProgramsIcon) {
    // What desktops read: _NET_WM_ICON, width and height then ARGB pixels.
    Fl_Window& window = LiveWindow(*form);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(fl_display, fl_xid(&window), XInternAtom(fl_display, "_NET_WM_ICON", False), 0,
                                 1 << 16, False, AnyPropertyType, &type, &format, &count, &remaining, &data),
              Success);
    ASSERT_NE(data, nullptr) << "no icon";
    const auto* cells = reinterpret_cast<const unsigned long*>(data);
    ASSERT_EQ(count, 2u + 32u * 32u);
    EXPECT_EQ(cells[0], 32u);
    EXPECT_EQ(cells[1], 32u);
    const auto pixel = [&](int x, int y) { return cells[2 + y * 32 + x] & 0xFFFFFFFFu; };
    EXPECT_EQ(pixel(0, 0) >> 24, 0u) << "the corner is transparent";
    EXPECT_EQ(pixel(20, 8), 0xFFF6A623u) << "the header band's amber";
    EXPECT_EQ(pixel(5, 3), 0xFFE8E8ECu) << "a sprocket hole";
    XFree(data);
}

}  // namespace
}  // namespace quellor::guitest
