// Form scaling: on a desktop that asks for 144 dots per inch (Xft.dpi), a form designed
// at 96 comes out half as large again, fonts included. Runs on a display of its own
// (see CMakeLists.txt): it sets the display's resources.
#include "tests/gui/fltk_test_support.h"  // first: see there

#include <FL/Fl_Input.H>
#include <FL/Fl_Table.H>
#include <FL/Fl_Text_Display.H>
#include <X11/Xatom.h>

#include <cstring>

#include "ui/Unit1.h"
#include "ui/rescue_form.h"

namespace quellor::guitest {
namespace {

// What `xrdb` would do: the resources every new connection reads. The connection is
// returned, to be held open: when the last client leaves, the server resets and
// forgets its resources.
Display* setDesktopResources(const char* resources) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "RESOURCE_MANAGER", False), XA_STRING,
                    8, PropModeReplace, reinterpret_cast<const unsigned char*>(resources),
                    static_cast<int>(std::strlen(resources)));
    XSync(display, False);
    return display;
}

TEST(Scaling, FormScalesToTheDesktopsLogicalResolution) {
    Display* holder = setDesktopResources("Xft.dpi:\t144\nXft.antialias:\t1\n");
    ASSERT_NE(holder, nullptr);
    requireDisplay();
    TForm1* form = nullptr;
    Application->CreateForm(&form);
    form->Show();
    Application->ProcessMessages();

    Fl_Window& window = liveWindow(*form);
    EXPECT_EQ(window.w(), 866) << "577 * 1.5, rounded";
    EXPECT_EQ(window.h(), 470) << "313 * 1.5, rounded";
    struct Case {
        TControl* control;
        TBounds expected;
    } cases[] = {
        {form->Button1, {776, 0, 80, 26}},
        {form->Edit1, {162, 48, 597, 29}},
        {form->BitBtn4, {776, 102, 78, 38}},
        {form->Memo1, {0, 204, 866, 266}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name());
        Fl_Widget& live = liveWidget(*c.control);
        EXPECT_EQ((TBounds{live.x(), live.y(), live.w(), live.h()}), c.expected);
    }
    EXPECT_EQ(form->Edit1->BoundsRect(), (TBounds{108, 32, 398, 19})) << "the designed bounds stay as described";
    EXPECT_EQ(dynamic_cast<Fl_Input&>(liveWidget(*form->Edit1)).textsize(), 18);
    EXPECT_EQ(dynamic_cast<Fl_Text_Display&>(liveWidget(*form->Memo1)).textsize(), 17);
    delete form;
    XCloseDisplay(holder);
}

TEST(Scaling, RescueWindowScalesItsListColumnsAndMapToo) {
    Display* holder = setDesktopResources("Xft.dpi:\t144\nXft.antialias:\t1\n");
    ASSERT_NE(holder, nullptr);
    requireDisplay();
    TRescueForm* form = nullptr;
    Application->CreateForm(&form);
    form->Show();
    Application->ProcessMessages();

    Fl_Window& window = liveWindow(*form);
    EXPECT_EQ(window.w(), 1140) << "760 * 1.5";
    EXPECT_EQ(window.h(), 900) << "600 * 1.5";
    struct Case {
        TControl* control;
        TBounds expected;
    } cases[] = {
        {form->OpenFolderButton, {12, 12, 150, 38}},
        {form->ClipList, {12, 105, 1116, 240}},
        {form->MapBox, {12, 354, 1116, 96}},
        {form->StatusBar, {0, 867, 1140, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name());
        Fl_Widget& live = liveWidget(*c.control);
        EXPECT_EQ((TBounds{live.x(), live.y(), live.w(), live.h()}), c.expected);
    }
    auto& table = dynamic_cast<Fl_Table&>(liveWidget(*form->ClipList));
    EXPECT_EQ(table.col_width(0), 237) << "the Name column: 158 * 1.5";
    EXPECT_EQ(table.col_width(1), 99) << "the Size column: 66 * 1.5";
    EXPECT_EQ(form->CurrentClientSize(), std::make_pair(760, 600)) << "remembered in designed pixels";
    delete form;
    XCloseDisplay(holder);
}

}  // namespace
}  // namespace quellor::guitest
