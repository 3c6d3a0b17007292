// The main window as built from its description, checked through the peers on any
// backend: where each control stands, where the anchors move it, its caption and its
// place in the keyboard focus order.
#include "tests/gui/gui_test_support.h"

#include "ui/Unit1.h"

namespace quellor::guitest {
namespace {

using FormTest = MainWindowTest;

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

constexpr int kDesignedClientWidth = 577;
constexpr int kDesignedClientHeight = 313;

// Where a row's control must be when the client area is (dw, dh) larger than designed.
TBounds expectedAfterGrowth(const Row& row, int dw, int dh) {
    TBounds b = row.designed;
    const bool left = row.anchors.Contains(akLeft), right = row.anchors.Contains(akRight);
    const bool bottom = row.anchors.Contains(akBottom);
    if (left && right) b.Width += dw;
    else if (right) b.Left += dw;
    if (bottom) b.Height += dh;
    return b;
}

// The client area a system leaves may differ from the designed one by its frame (Wine's
// is one pixel taller): the controls follow the client area there is.
void expectGeometry(TForm1& form, const char* stage) {
    const auto [width, height] = peerOf(form).clientSize();
    const std::vector<const backend::ControlPeer*> focus = peerOf(form).focusOrder();
    ASSERT_EQ(focus.size(), std::size(kRows)) << stage << ": the two file choosers have no peer";
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(stage) + ": " + row.name);
        auto* control = dynamic_cast<TControl*>(form.FindComponent(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->ClassName(), row.className);
        const TBounds expected = expectedAfterGrowth(row, width - kDesignedClientWidth, height - kDesignedClientHeight);
        const backend::Bounds live = peerOf(*control).actualBounds();
        EXPECT_EQ((TBounds{live.left, live.top, live.width, live.height}), expected);
        EXPECT_TRUE(control->Anchors() == row.anchors);
        EXPECT_EQ(control->TabOrder(), row.tabOrder);
        EXPECT_EQ(focus[static_cast<std::size_t>(row.tabOrder)], &peerOf(*control)) << "keyboard focus order";
        if (row.caption != nullptr) {
            EXPECT_EQ(dynamic_cast<backend::ButtonPeer&>(peerOf(*control)).caption(), row.caption);
        }
    }
}

TEST_F(FormTest, ControlsStandWhereTheDescriptionPutsThem) {
    EXPECT_EQ(peerOf(*form).caption(), "Quellor");
    EXPECT_EQ(peerOf(*form).clientSize().first, kDesignedClientWidth);
    expectGeometry(*form, "as designed");
}

TEST_F(FormTest, WideningAndHeighteningMoveAndStretchByAnchors) {
    const auto resize = [&](int clientWidth, int clientHeight) {
        peerOf(*form).setPlacement({form->Left(), form->Top(), clientWidth, clientHeight, TForm::kDesignFrameWidth,
                                    TForm::kDesignFrameHeight});
        Application->ProcessMessages();
    };
    const auto [width, height] = peerOf(*form).clientSize();
    resize(kDesignedClientWidth + 140, kDesignedClientHeight);
    EXPECT_EQ(peerOf(*form).clientSize(), std::make_pair(width + 140, height));
    expectGeometry(*form, "wider");
    resize(kDesignedClientWidth + 140, kDesignedClientHeight + 90);
    EXPECT_EQ(peerOf(*form).clientSize(), std::make_pair(width + 140, height + 90));
    expectGeometry(*form, "wider and taller");
    resize(kDesignedClientWidth, kDesignedClientHeight);
    EXPECT_EQ(peerOf(*form).clientSize(), std::make_pair(width, height));
    expectGeometry(*form, "back to the designed size");
}

TEST_F(FormTest, PathFieldsAndLogViewStartEmpty) {
    EXPECT_EQ(form->Edit1->Text(), "");
    EXPECT_EQ(form->Edit2->Text(), "");
    EXPECT_EQ(peerOf(*form->Edit1).text(), "");
    EXPECT_TRUE(form->Memo1->ReadOnly());
    EXPECT_EQ(form->Memo1->Lines->Count(), 0);
    EXPECT_EQ(peerOf(*form->Memo1).shownText(), "");
}

}  // namespace
}  // namespace quellor::guitest
