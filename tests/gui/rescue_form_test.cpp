// The rescue window as built from its description, checked through the peers on any
// backend: where each control stands and where the anchors move it, captions, the
// list's columns, what starts enabled, and the keyboard focus order.
#include "tests/gui/gui_test_support.h"

#include "ui/clip_rows.h"
#include "ui/rescue_form.h"

namespace quellor::guitest {
namespace {

using RescueFormTest = RescueWindowTest;

struct Row {
    const char* name;
    const char* className;
    TBounds designed;
    TAnchors anchors;
    int tabOrder;  // -1: not in the focus order
    bool enabled;
};

const Row kRows[] = {
    {"OpenFolderButton", "TButton", {8, 8, 100, 25}, {akLeft, akTop}, 0, true},
    {"FolderEdit", "TEdit", {116, 10, 430, 21}, {akLeft, akTop, akRight}, 1, true},
    {"ReadButton", "TButton", {552, 8, 60, 25}, {akTop, akRight}, 2, true},
    {"SubfoldersCheck", "TCheckBox", {620, 10, 132, 21}, {akTop, akRight}, 3, true},
    {"DonorsButton", "TButton", {8, 38, 100, 25}, {akLeft, akTop}, 4, true},
    {"DonorsLabel", "TLabel", {116, 42, 214, 17}, {akLeft, akTop, akRight}, -1, true},
    {"FromDataCheck", "TCheckBox", {336, 40, 124, 21}, {akTop, akRight}, 5, true},
    {"FpsLabel", "TLabel", {460, 42, 62, 17}, {akTop, akRight}, -1, true},
    {"FpsEdit", "TEdit", {524, 40, 52, 21}, {akTop, akRight}, 6, true},
    {"AudioLabel", "TLabel", {582, 42, 70, 17}, {akTop, akRight}, -1, true},
    {"AudioEdit", "TEdit", {654, 40, 98, 21}, {akTop, akRight}, 7, true},
    {"ClipList", "TListView", {8, 70, 744, 160}, {akLeft, akTop, akRight, akBottom}, 8, true},
    {"MapBox", "TPaintBox", {8, 236, 744, 64}, {akLeft, akRight, akBottom}, -1, true},
    {"ReportMemo", "TMemo", {8, 304, 744, 116}, {akLeft, akRight, akBottom}, 9, true},
    {"FixButton", "TButton", {8, 426, 75, 25}, {akLeft, akBottom}, 10, false},
    {"FixAllButton", "TButton", {88, 426, 75, 25}, {akLeft, akBottom}, 11, false},
    {"UndoButton", "TButton", {168, 426, 75, 25}, {akLeft, akBottom}, 12, false},
    {"CutDamagedCheck", "TCheckBox", {250, 428, 134, 21}, {akLeft, akBottom}, 13, true},
    {"Progress", "TProgressBar", {388, 430, 168, 17}, {akLeft, akRight, akBottom}, -1, true},
    {"ProgressLabel", "TLabel", {562, 430, 108, 17}, {akRight, akBottom}, -1, true},
    {"CancelButton", "TButton", {677, 426, 75, 25}, {akRight, akBottom}, 14, false},
    {"LogMemo", "TMemo", {8, 456, 744, 118}, {akLeft, akRight, akBottom}, 15, true},
    {"StatusBar", "TStatusBar", {0, 578, 760, 22}, {akLeft, akRight, akBottom}, -1, true},
};

constexpr int kDesignedClientWidth = 760;
constexpr int kDesignedClientHeight = 600;

TBounds expectedAfterGrowth(const Row& row, int dw, int dh) {
    TBounds b = row.designed;
    // The list and the report pane share the extra height, half each; the map between
    // them moves with the list's end.
    const std::string name = row.name;
    if (name == "ClipList" || name == "MapBox" || name == "ReportMemo") {
        b.Width += dw;
        if (name == "ClipList") b.Height += dh / 2;
        else b.Top += dh / 2;
        if (name == "ReportMemo") b.Height += dh - dh / 2;
        return b;
    }
    const bool left = row.anchors.Contains(akLeft), right = row.anchors.Contains(akRight);
    const bool top = row.anchors.Contains(akTop), bottom = row.anchors.Contains(akBottom);
    if (left && right) b.Width += dw;
    else if (right) b.Left += dw;
    if (top && bottom) b.Height += dh;
    else if (bottom) b.Top += dh;
    return b;
}

void expectGeometry(TRescueForm& form, const char* stage) {
    const auto [width, height] = peerOf(form).clientSize();
    const std::vector<const backend::ControlPeer*> focus = peerOf(form).focusOrder();
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(stage) + ": " + row.name);
        auto* control = dynamic_cast<TControl*>(form.FindComponent(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->ClassName(), row.className);
        const TBounds expected =
            expectedAfterGrowth(row, width - kDesignedClientWidth, height - kDesignedClientHeight);
        const backend::Bounds live = peerOf(*control).actualBounds();
        EXPECT_EQ((TBounds{live.left, live.top, live.width, live.height}), expected);
        EXPECT_TRUE(control->Anchors() == row.anchors);
        EXPECT_EQ(peerOf(*control).enabled(), row.enabled);
        if (row.tabOrder >= 0) {
            EXPECT_EQ(control->TabOrder(), row.tabOrder);
            ASSERT_LT(static_cast<std::size_t>(row.tabOrder), focus.size());
            EXPECT_EQ(focus[static_cast<std::size_t>(row.tabOrder)], &peerOf(*control)) << "keyboard focus order";
        }
    }
}

TEST_F(RescueFormTest, ControlsStandWhereTheDescriptionPutsThem) {
    EXPECT_EQ(peerOf(*form).caption(), "Quellor Rescue");
    EXPECT_EQ(peerOf(*form).clientSize().first, kDesignedClientWidth);
    expectGeometry(*form, "as designed");
}

TEST_F(RescueFormTest, WideningAndHeighteningMoveAndStretchByAnchors) {
    form->SetCurrentClientSize(kDesignedClientWidth + 120, kDesignedClientHeight + 80);
    Application->ProcessMessages();
    EXPECT_EQ(form->CurrentClientSize(), std::make_pair(kDesignedClientWidth + 120, kDesignedClientHeight + 80));
    expectGeometry(*form, "larger");
    form->SetCurrentClientSize(kDesignedClientWidth, kDesignedClientHeight);
    Application->ProcessMessages();
    expectGeometry(*form, "back to the designed size");
}

TEST_F(RescueFormTest, CaptionsColumnsAndKeysAreTheDescriptions) {
    struct Caption {
        TButton* TRescueForm::*button;
        const char* caption;
    } captions[] = {
        {&TRescueForm::OpenFolderButton, "&Open folder ..."}, {&TRescueForm::ReadButton, "&Read"},
        {&TRescueForm::DonorsButton, "&Donors ..."},          {&TRescueForm::FixButton, "&Fix"},
        {&TRescueForm::FixAllButton, "Fix &all"},             {&TRescueForm::UndoButton, "&Undo"},
        {&TRescueForm::CancelButton, "&Cancel"},
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(dynamic_cast<backend::ButtonPeer&>(peerOf(*(form->*c.button))).caption(), c.caption);
    }
    EXPECT_EQ(dynamic_cast<backend::CheckBoxPeer&>(peerOf(*form->SubfoldersCheck)).caption(), "Include &subfolders");
    EXPECT_EQ(dynamic_cast<backend::CheckBoxPeer&>(peerOf(*form->FromDataCheck)).caption(), "&Build from data:");
    EXPECT_FALSE(form->FromDataCheck->Checked()) << "nothing is built from the data unless asked";
    EXPECT_FALSE(form->SubfoldersCheck->Checked());
    EXPECT_TRUE(form->ReadButton->Default()) << "Enter reads the folder typed";
    EXPECT_TRUE(form->CancelButton->Cancel()) << "Escape stops the work";
    EXPECT_EQ(dynamic_cast<backend::LabelPeer&>(peerOf(*form->DonorsLabel)).shownText(), "the folder's own healthy clips");
    auto& list = dynamic_cast<backend::ListViewPeer&>(peerOf(*form->ClipList));
    EXPECT_EQ(list.shownColumns(), (std::vector<std::string>{"Name", "Size", "By header", "By its data", "Verdict",
                                                             "Reason", "Donor", "Result"}));
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(form->ClipList->MultiSelect());
    EXPECT_EQ(form->Progress->Max(), 1000);
    EXPECT_EQ(dynamic_cast<backend::ProgressBarPeer&>(peerOf(*form->Progress)).position(), 0);
    EXPECT_NE(dynamic_cast<backend::StatusBarPeer&>(peerOf(*form->StatusBar)).shownText().find("Open a folder"),
              std::string::npos);
    EXPECT_TRUE(form->LogMemo->ReadOnly());
    EXPECT_TRUE(form->ReportMemo->ReadOnly());
}

// A cell its column cuts shows its whole text in a tooltip where the pointer rests; one
// that fits shows none.
TEST_F(RescueFormTest, ACutCellShowsItsWholeTextInATooltip) {
    std::vector<String> cells(static_cast<std::size_t>(ui::Column::Count));
    cells[static_cast<std::size_t>(ui::Column::Name)] = "a.avi";
    const std::string reason = "cut short: the last chunk runs past the end";
    cells[static_cast<std::size_t>(ui::Column::Reason)] = reason;
    form->ClipList->AddItem(cells);
    Application->ProcessMessages();
    auto& list = dynamic_cast<backend::ListViewPeer&>(peerOf(*form->ClipList));
    EXPECT_EQ(list.tipOver(0, static_cast<int>(ui::Column::Reason)), reason);
    EXPECT_EQ(list.tipOver(0, static_cast<int>(ui::Column::Name)), "") << "a.avi fits its column";
}

}  // namespace
}  // namespace quellor::guitest
