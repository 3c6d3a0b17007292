// Form descriptions the loader must refuse loudly, a handler that throws, and the
// anchors.
#include "tests/gui/gui_test_support.h"

#include "platform/vcl/src/layout.h"

namespace quellor::guitest {
namespace {

// A form of its own for these tests: one button and one handler.
class TProbeForm : public TForm {
public:
    TButton* Button1 = nullptr;
    void Button1Click(TObject*) { throw Exception("the handler failed on purpose"); }
    TProbeForm(TComponent* owner, const String& description) : TForm(owner, description, table()) {}

private:
    static const PublishedTable& table() {
        static const PublishedTable t{"TProbeForm",
                                      {Published<TProbeForm>::Field<&TProbeForm::Button1>("Button1", "TButton")},
                                      {Published<TProbeForm>::Handler<&TProbeForm::Button1Click>("Button1Click")}};
        return t;
    }
};

// A description with `child` as the body of its one object.
String describe(const String& child, const String& rootClass = "TProbeForm") {
    return "object ProbeForm: " + rootClass + "\n  Width = 300\n  Height = 200\n" + child + "end\n";
}

const String kGoodButton =
    "  object Button1: TButton\n    Left = 8\n    Top = 8\n    Width = 60\n    Height = 24\n"
    "    Caption = 'It''s #1'#33\n    OnClick = Button1Click\n  end\n";

std::unique_ptr<TProbeForm> load(const String& description) {
    auto form = std::make_unique<TProbeForm>(nullptr, description);
    form->BindPublishedFields();
    return form;
}

TEST(FormLoader, RefusesWhatItCannotFollowAndSaysWhich) {
    requireDisplay();
    struct Case {
        const char* label;
        String description;
        const char* messagePart;
        bool classNotFound;
    } cases[] = {
        {"unknown class", describe("  object Button1: TFancyButton\n  end\n"), "Class TFancyButton not found", true},
        {"unknown property", describe("  object Button1: TButton\n    Flavour = 3\n  end\n"),
         "Error reading Button1.Flavour: Property Flavour does not exist", false},
        {"unknown form property", "object ProbeForm: TProbeForm\n  Shape = 1\nend\n",
         "Error reading ProbeForm.Shape: Property Shape does not exist", false},
        {"active control that is not there", "object ProbeForm: TProbeForm\n  ActiveControl = Button2\n" + kGoodButton + "end\n",
         "ActiveControl: Button2 is no control of the form", false},
        {"unknown handler", describe("  object Button1: TButton\n    OnClick = Button1Clik\n  end\n"),
         "Button1Clik is not published by TProbeForm", false},
        {"property of another class", describe("  object Button1: TButton\n    ReadOnly = True\n  end\n"),
         "Property ReadOnly does not exist", false},
        {"unknown colour", describe("  object Button1: TButton\n    Color = clMauve\n  end\n"), "Button1.Color", false},
        {"unknown anchor", describe("  object Button1: TButton\n    Anchors = [akTop, akMiddle]\n  end\n"),
         "akMiddle", false},
        {"wrong value type", describe("  object Button1: TButton\n    Left = 'eight'\n  end\n"), "Button1.Left", false},
        {"wrong root class", describe(kGoodButton, "TOtherForm"), "TOtherForm, not a TProbeForm", false},
        {"missing end", "object ProbeForm: TProbeForm\n  Width = 300\n", "missing \"end\" of ProbeForm", false},
        {"bad token", describe("  object Button1: TButton\n    Left = $10\n  end\n"), "line 5", false},
        {"unterminated string", describe("  object Button1: TButton\n    Caption = 'About\n  end\n"),
         "unterminated string", false},
        {"published field missing", describe(""), "Field TProbeForm.Button1 has no component", false},
        {"published field of another class", describe("  object Button1: TEdit\n  end\n"),
         "Field TProbeForm.Button1 is a TButton", false},
        {"duplicate name", describe(kGoodButton + kGoodButton), "Button1 already exists", false},
        {"unknown column property",
         describe("  object List: TListView\n    Columns = <\n      item\n        Flavour = 1\n      end>\n  end\n"),
         "Error reading List.Columns[0].Flavour: Property Flavour does not exist", false},
        {"collection item without its end", describe("  object List: TListView\n    Columns = <\n      item\n"),
         "missing \">\" of a collection", false},
        {"not an item in a collection", describe("  object List: TListView\n    Columns = <\n      thing\n"),
         "expected \"item\"", false},
        {"a list view we do not draw", describe("  object List: TListView\n    ViewStyle = vsIcon\n  end\n"),
         "List.ViewStyle", false},
        {"rows that are not selected whole", describe("  object List: TListView\n    RowSelect = False\n  end\n"),
         "only True is supported", false},
        {"a progress bar whose Max is below Min",
         describe("  object Bar: TProgressBar\n    Min = 10\n    Max = 5\n  end\n"), "Max is below Min", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            load(c.description);
            ADD_FAILURE() << "loaded without complaint";
        } catch (const EClassNotFound& e) {
            EXPECT_TRUE(c.classNotFound);
            EXPECT_NE(e.Message.find(c.messagePart), String::npos) << e.Message;
        } catch (const Exception& e) {
            EXPECT_FALSE(c.classNotFound);
            EXPECT_NE(e.Message.find(c.messagePart), String::npos) << e.Message;
        }
    }
}

TEST(FormLoader, ReadsStringsWithQuotesCodesAndContinuations) {
    requireDisplay();
    auto form = load(describe(kGoodButton));
    ASSERT_NE(form->Button1, nullptr);
    EXPECT_EQ(form->Button1->Caption(), "It's #1!");
    auto joined = load(describe("  object Button1: TButton\n    Caption = 'ab' +\n      'cd'#0'e'\n  end\n"));
    EXPECT_EQ(joined->Button1->Caption(), String("abcd\0e", 6)) << "a zero byte stays in the text";
}

TEST(FormLoader, ReadsCollectionsAndTheNewControlsProperties) {
    requireDisplay();
    auto form = load(describe(kGoodButton +
                              "  object List: TListView\n    Columns = <\n      item\n        Caption = 'Name'\n"
                              "        Width = 120\n      end\n      item\n        Alignment = taRightJustify\n"
                              "        Caption = 'Size'\n      end>\n    MultiSelect = True\n  end\n"
                              "  object Box: TCheckBox\n    Caption = '&Sub'\n    Checked = True\n    Enabled = False\n  end\n"
                              "  object Bar: TProgressBar\n    Max = 1000\n    Position = 250\n  end\n"));
    auto* list = dynamic_cast<TListView*>(form->FindComponent("List"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Columns().size(), 2u);
    EXPECT_EQ(list->Columns()[0].Caption, "Name");
    EXPECT_EQ(list->Columns()[0].Width, 120);
    EXPECT_EQ(list->Columns()[1].Alignment, taRightJustify);
    EXPECT_EQ(list->Columns()[1].Width, 50) << "the default width";
    EXPECT_TRUE(list->MultiSelect());
    auto* box = dynamic_cast<TCheckBox*>(form->FindComponent("Box"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Checked());
    EXPECT_FALSE(box->Enabled());
    EXPECT_FALSE(peerOf(*box).enabled());
    auto* bar = dynamic_cast<TProgressBar*>(form->FindComponent("Bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dynamic_cast<backend::ProgressBarPeer&>(peerOf(*bar)).position(), 250);
}

TEST(FormLoader, AnExceptionFromAHandlerIsShownAndTheWindowStaysOpen) {
    requireDisplay();
    auto form = load(describe(kGoodButton));
    form->Show();
    Application->ProcessMessages();
    const MessageBoxSeen seen = answerMessageBoxDuring([&] { click(*form->Button1); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "the handler failed on purpose");
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
}

TEST(Anchors, ControlsFollowTheEdgesTheyAreAnchoredTo) {
    const std::pair<int, int> designed{577, 313}, grown{677, 413}, shrunk{477, 263};
    struct Case {
        const char* label;
        TAnchors anchors;
        std::pair<int, int> parent;
        TBounds expected;
    } cases[] = {
        {"left top stays", {akLeft, akTop}, grown, {100, 50, 80, 20}},
        {"right moves", {akTop, akRight}, grown, {200, 50, 80, 20}},
        {"left and right stretch", {akLeft, akTop, akRight}, grown, {100, 50, 180, 20}},
        {"all four stretch both ways", {akLeft, akTop, akRight, akBottom}, grown, {100, 50, 180, 120}},
        {"bottom moves", {akLeft, akBottom}, grown, {100, 150, 80, 20}},
        {"shrinking never goes negative", {akLeft, akRight, akTop, akBottom}, {0, 0}, {100, 50, 0, 0}},
        {"right moves left when shrunk", {akTop, akRight}, shrunk, {0, 50, 80, 20}},
        {"no anchors keep the centre's proportion", {}, {1154, 626}, {240, 110, 80, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AnchoredBounds({100, 50, 80, 20}, c.anchors, designed, c.parent), c.expected);
    }
}

}  // namespace
}  // namespace quellor::guitest
