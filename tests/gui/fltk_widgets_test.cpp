// What only the FLTK backend has: the window's size and colour, fonts and box types,
// keys sent through FLTK, the icon X desktops read, the log view's UTF-8 display and
// the labels of FLTK's own file chooser.
#include "tests/gui/fltk_test_support.h"  // first: see there

#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Display.H>

#include <cstdlib>

#include "platform/vcl/fltk/display_text.h"
#include "platform/vcl/src/testing.h"
#include "ui/Unit1.h"

namespace quellor::guitest {
namespace {

using FltkWindowTest = MainWindowTest;

TEST_F(FltkWindowTest, WindowIsTheDesignedClientAreaInButtonFace) {
    Fl_Window& window = liveWindow(*form);
    EXPECT_STREQ(window.label(), "Quellor");
    EXPECT_EQ(window.w(), 577);
    EXPECT_EQ(window.h(), 313);
    EXPECT_EQ(window.color(), fl_rgb_color(240, 240, 240)) << "clBtnFace";
    EXPECT_EQ(window.children(), 9) << "the two file choosers have no widget";
}

TEST_F(FltkWindowTest, FontsColoursAndBordersAreTheDescriptions) {
    // Path fields: borderless, the window's navy 12-pixel font.
    for (TEdit* edit : {form->Edit1, form->Edit2}) {
        SCOPED_TRACE(edit->Name());
        auto& input = dynamic_cast<Fl_Input&>(liveWidget(*edit));
        EXPECT_EQ(input.box(), FL_FLAT_BOX);
        EXPECT_EQ(input.textsize(), 12);
        EXPECT_EQ(input.textcolor(), fl_rgb_color(0, 0, 128));
    }
    for (TButton* button : {form->Button1, static_cast<TButton*>(form->BitBtn1), static_cast<TButton*>(form->BitBtn5)}) {
        SCOPED_TRACE(button->Name());
        auto& live = dynamic_cast<Fl_Button&>(liveWidget(*button));
        EXPECT_EQ(live.labelsize(), 12);
        EXPECT_EQ(live.labelcolor(), fl_rgb_color(0, 0, 128));
    }
    // Log view: its own colours, 11-pixel Courier New, borderless, both scroll bars.
    auto& memo = dynamic_cast<Fl_Text_Display&>(liveWidget(*form->Memo1));
    EXPECT_EQ(memo.color(), fl_rgb_color(255, 248, 240));
    EXPECT_EQ(memo.textcolor(), fl_rgb_color(176, 114, 87));
    EXPECT_EQ(memo.textsize(), 11);
    EXPECT_STREQ(Fl::get_font(memo.textfont()), " Courier New") << "plain style, family by name";
    EXPECT_EQ(memo.box(), FL_FLAT_BOX);
    int scrollBars = 0;
    for (int i = 0; i < memo.children(); ++i) scrollBars += memo.child(i)->visible() ? 1 : 0;
    EXPECT_EQ(scrollBars, 2) << "both scroll bars, even with nothing to scroll";
}

TEST_F(FltkWindowTest, LogViewTakesNoTypingButSelectsAndCopies) {
    form->Memo1->Lines->Add("first line");
    form->Memo1->Lines->Add("second line");
    auto& memo = dynamic_cast<Fl_Text_Display&>(liveWidget(*form->Memo1));
    Fl::focus(&memo);
    const std::string before = peerOf(*form->Memo1).shownText();
    ASSERT_EQ(before, "first line\nsecond line");

    pressKey('x', "x");
    pressKey(FL_BackSpace, "");
    pressKey(FL_Delete, "");
    pressKey(FL_Enter, "\r");
    pressKey('v', "", FL_CTRL);
    pressKey('x', "", FL_CTRL);
    EXPECT_EQ(peerOf(*form->Memo1).shownText(), before);

    pressKey('a', "", FL_CTRL);
    ASSERT_NE(memo.buffer(), nullptr);
    char* selected = memo.buffer()->selection_text();
    EXPECT_STREQ(selected, "first line\nsecond line") << "Ctrl+A selects the whole log";
    std::free(selected);
}

TEST_F(FltkWindowTest, EscapeDoesNotCloseTheWindow) {
    Fl::focus(&liveWidget(*form->Edit1));
    pressKey(FL_Escape, "\033");
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
}

TEST_F(FltkWindowTest, FollowsTheLastLineAsLinesAreAdded) {
    auto& memo = dynamic_cast<Fl_Text_Display&>(liveWidget(*form->Memo1));
    for (int i = 0; i < 200; ++i) form->Memo1->Lines->Add("line " + std::to_string(i));
    Application->ProcessMessages();
    EXPECT_EQ(memo.insert_position(), memo.buffer()->line_start(memo.buffer()->length()));
    // The last line is within the visible rows: the view scrolled down to it.
    int x = 0, y = 0;
    EXPECT_EQ(memo.position_to_xy(memo.buffer()->length(), &x, &y), 1);
    EXPECT_EQ(form->Memo1->Lines->Count(), 200);
}

TEST_F(FltkWindowTest, WindowCarriesTheProgramsIcon) {
    // What desktops read: _NET_WM_ICON, width and height then ARGB pixels.
    Fl_Window& window = liveWindow(*form);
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

// FLTK's own chooser (the one shown where GTK is missing), opened by "Edit file ...":
// its filter list reads as the form describes it, and a cancel leaves Edit1 alone.
struct ChooserSeen {
    bool shown = false;
    std::vector<std::string> filters;
    int polls = 0;
};

void readAndCancelChooser(void* data) {
    auto* seen = static_cast<ChooserSeen*>(data);
    Fl_Window* chooser = Fl::modal();
    if (chooser == nullptr || !chooser->shown()) {
        if (++seen->polls < 500) Fl::repeat_timeout(0.01, readAndCancelChooser, data);
        return;
    }
    seen->shown = true;
    const std::vector<Fl_Widget*> widgets = allWidgets(*chooser);
    for (Fl_Widget* w : widgets) {
        if (auto* choice = dynamic_cast<Fl_Choice*>(w)) {
            for (int i = 0; i < choice->size() - 1; ++i) {
                if (choice->text(i) != nullptr) seen->filters.emplace_back(choice->text(i));
            }
        }
    }
    for (Fl_Widget* w : widgets) {
        if (dynamic_cast<Fl_Button*>(w) != nullptr && w->label() != nullptr && std::string(w->label()) == "Cancel") {
            w->do_callback();
            return;
        }
    }
    chooser->hide();
}

TEST_F(FltkWindowTest, OwnFileChooserNamesItsFiltersAsDescribed) {
    vcl::testing::SetOpenDialogAnswer(nullptr);  // the chooser itself, read and cancelled by the timer
    const bool usesGtk = Fl::option(Fl::OPTION_FNFC_USES_GTK);
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    form->Edit1->SetText("typed target");
    ChooserSeen seen;
    Fl::add_timeout(0.01, readAndCancelChooser, &seen);
    click(*form->BitBtn1);
    Fl::remove_timeout(readAndCancelChooser, &seen);
    Fl::option(Fl::OPTION_FNFC_USES_GTK, usesGtk);

    ASSERT_TRUE(seen.shown);
    ASSERT_GE(seen.filters.size(), 2u) << "the form's two filters first";
    EXPECT_EQ(seen.filters[0], "AVI files (*.avi)");
    EXPECT_EQ(seen.filters[1], "All files (*.*)");
    EXPECT_EQ(form->Edit1->Text(), "typed target") << "a cancel changes nothing";
}

TEST(FltkDisplayText, EveryLineStaysOneVisibleLine) {
    using namespace std::string_literals;
    struct Case {
        const char* label;
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"plain ASCII", "   Size : 4096", "   Size : 4096"},
        {"UTF-8 kept", "/home/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.avi", "/home/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC.avi"},
        {"lone high byte is Windows-1252", "caf\xE9", "caf\xC3\xA9"},
        {"0x80 is the euro sign", "\x80", "\xE2\x82\xAC"},
        {"zero byte", "RI\0F"s, "RI^@F"},
        {"line breaks do not split", "a\r\nb", "a^M^Jb"},
        {"tab and delete", "\t\x7F", "^I^?"},
        {"undefined 1252 byte", "\x81", "<81>"},
        {"overlong sequence is two bytes", "\xC0\x80", "\xC3\x80\xE2\x82\xAC"},
        {"truncated sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"a control byte breaks a sequence", "\xC3\x01", "\xC3\x83^A"},
        {"surrogate is not UTF-8", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vcl::fltk::DisplayUtf8(c.bytes), c.shown) << c.label;
    }
}

}  // namespace
}  // namespace quellor::guitest
