// Clicks through the peers on any backend: each button runs its command on its field,
// the lines reach the log view, the choosers fill their fields, the About box says its
// two lines.
#include "tests/gui/gui_test_support.h"

#include "engine/header_commands.h"
#include "platform/text/visible_line.h"
#include "platform/vcl/src/testing.h"
#include "ui/Unit1.h"

namespace quellor::guitest {
namespace {

using test::RecordingLog;

std::vector<std::string> memoLines(const TMemo& memo) {
    std::vector<std::string> lines;
    for (int i = 0; i < memo.Lines->Count(); ++i) lines.push_back(memo.Lines->Strings(i));
    return lines;
}

class HandlersTest : public MainWindowTest {
protected:
    // What the view shows must be what the log holds, line for line (the paths here
    // are ASCII, which every backend shows as it is).
    void expectViewShowsLog() {
        std::string expected;
        for (int i = 0; i < form->Memo1->Lines->Count(); ++i) {
            if (i > 0) expected += '\n';
            expected += text::VisibleLine(form->Memo1->Lines->Strings(i));
        }
        EXPECT_EQ(peerOf(*form->Memo1).shownText(), expected);
    }
    test::TempDir dir;
};

TEST_F(HandlersTest, ReadButtonsReadTheirOwnFieldWithTheirOwnWording) {
    const std::string target = dir.write("target.avi", test::aviLike(8192, 300, 8184, 1));
    const std::string source = dir.write("source.avi", test::aviLike(8192, 500, 8184, 2));
    // A typed path is used as it stands: the trailing space is part of the name.
    const std::string spaced = dir.write("spaced.avi ", test::aviLike(8192, 700, 8184, 3));

    struct Case {
        const char* label;
        TBitBtn* TForm1::*button;
        std::string edit1, edit2;
        std::string path;
        SummaryWording wording;
    } cases[] = {
        {"BitBtn3 reads Edit1 (set)", &TForm1::BitBtn3, target, source, target, SummaryWording::Set},
        {"BitBtn4 reads Edit2 (copy)", &TForm1::BitBtn4, target, source, source, SummaryWording::Copy},
        {"typed text unchanged", &TForm1::BitBtn3, spaced, "", spaced, SummaryWording::Set},
        {"missing file", &TForm1::BitBtn4, "", dir.file("none.avi"), dir.file("none.avi"), SummaryWording::Copy},
        {"empty field", &TForm1::BitBtn3, "", "x", "", SummaryWording::Set},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        form->Edit1->SetText(c.edit1);
        form->Edit2->SetText(c.edit2);
        const std::size_t before = static_cast<std::size_t>(form->Memo1->Lines->Count());
        click(*(form->*c.button));
        RecordingLog expected;
        runReadCommand(c.path, c.wording, expected);
        std::vector<std::string> added = memoLines(*form->Memo1);
        added.erase(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_EQ(added, expected.lines);
        EXPECT_FALSE(added.empty());
    }
    // The two wordings differ, so the comparisons above tell them apart.
    RecordingLog set, copy;
    runReadCommand(target, SummaryWording::Set, set);
    runReadCommand(target, SummaryWording::Copy, copy);
    EXPECT_NE(set.lines, copy.lines);
    expectViewShowsLog();
}

TEST_F(HandlersTest, CopyButtonTransplantsFromEdit2OverEdit1) {
    const test::Bytes sourceBytes = test::aviLike(8192, 300, 8184, 0x5A);
    const test::Bytes targetBytes = test::aviLike(8192, 200, 8184, 0xA5);
    const std::string target = dir.write("target.avi", targetBytes);
    const std::string source = dir.write("source.avi", sourceBytes);
    form->Edit1->SetText(target);
    form->Edit2->SetText(source);
    click(*form->BitBtn5);
    const std::vector<std::string> shown = memoLines(*form->Memo1);
    const test::Bytes afterClick = test::readAll(target);

    // The same command run directly on the same starting files gives the same lines
    // and the same bytes.
    dir.write("target.avi", targetBytes);
    RecordingLog expected;
    runCopyCommand(target, source, expected);
    EXPECT_EQ(shown, expected.lines);
    EXPECT_EQ(afterClick, test::readAll(target));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), " O.K.");
    // The source's header (list size + 16 bytes... here 316) now starts the target.
    EXPECT_TRUE(std::equal(sourceBytes.begin(), sourceBytes.begin() + 316, afterClick.begin()));
    EXPECT_EQ(afterClick[316], targetBytes[316]);
    EXPECT_NE(sourceBytes[316], targetBytes[316]);
    EXPECT_EQ(test::readAll(source), sourceBytes);
    expectViewShowsLog();
}

TEST_F(HandlersTest, ChoosersFillTheirFieldAndCancelLeavesItAlone) {
    form->Edit1->SetText("typed target");
    form->Edit2->SetText("typed source");
    std::vector<std::string> asked;
    std::string answerPath;
    bool confirm = true;
    vcl::testing::SetOpenDialogAnswer([&](const TOpenDialog& dialog, String& fileName) {
        asked.push_back(dialog.Name());
        // Both choosers are set up alike: two filters, AVI first and selected, existing files only.
        EXPECT_EQ(dialog.FilterEntries(), (std::vector<std::pair<String, String>>{
                                              {"AVI files (*.avi)", "*.avi"}, {"All files (*.*)", "*.*"}}));
        EXPECT_EQ(dialog.FilterIndex(), 1);
        EXPECT_EQ(dialog.DefaultExt(), "*.avi");
        EXPECT_TRUE(dialog.Options() == (TOpenOptions{ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing}));
        EXPECT_EQ(dialog.Title(), "");
        EXPECT_EQ(dialog.InitialDir(), "");
        if (confirm) fileName = answerPath;
        return confirm;
    });

    struct Case {
        const char* label;
        TBitBtn* TForm1::*button;
        bool confirm;
        std::string answer;
        std::string edit1, edit2;
        const char* dialog;
    } cases[] = {
        {"BitBtn1 cancelled", &TForm1::BitBtn1, false, "", "typed target", "typed source", "OpenDialog1"},
        {"BitBtn1 chosen", &TForm1::BitBtn1, true, "/videos/a b.avi", "/videos/a b.avi", "typed source", "OpenDialog1"},
        {"BitBtn2 cancelled", &TForm1::BitBtn2, false, "", "/videos/a b.avi", "typed source", "OpenDialog2"},
        {"BitBtn2 chosen", &TForm1::BitBtn2, true, "/videos/src.AVI", "/videos/a b.avi", "/videos/src.AVI", "OpenDialog2"},
        {"BitBtn1 cancelled after a choice", &TForm1::BitBtn1, false, "", "/videos/a b.avi", "/videos/src.AVI", "OpenDialog1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        confirm = c.confirm;
        answerPath = c.answer;
        asked.clear();
        click(*(form->*c.button));
        EXPECT_EQ(asked, std::vector<std::string>{c.dialog});
        EXPECT_EQ(form->Edit1->Text(), c.edit1);
        EXPECT_EQ(form->Edit2->Text(), c.edit2);
    }
    EXPECT_EQ(form->OpenDialog1->FileName(), "/videos/a b.avi") << "a cancel keeps the last answer";
    EXPECT_EQ(form->Memo1->Lines->Count(), 0) << "choosing logs nothing";
}

// A file dropped onto a path field becomes its path (the first of several); dropped
// anywhere else it does nothing. Nothing is read and nothing logged.
TEST_F(HandlersTest, AFileDroppedOnAPathFieldBecomesItsPath) {
    form->Edit1->SetText("typed target");
    form->Edit2->SetText("typed source");
    const struct {
        const char* label;
        const TControl* onto;
        std::vector<std::string> paths;
        std::string edit1, edit2;
    } cases[] = {
        {"onto Edit1", form->Edit1, {"/videos/a b.avi"}, "/videos/a b.avi",
         "typed source"},
        {"two onto Edit2", form->Edit2, {"/videos/src.AVI", "/videos/x.avi"},
         "/videos/a b.avi", "/videos/src.AVI"},
        {"onto the log", form->Memo1, {"/videos/other.avi"},
         "/videos/a b.avi", "/videos/src.AVI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dropOn(*form, *c.onto, c.paths);
        EXPECT_EQ(form->Edit1->Text(), c.edit1);
        EXPECT_EQ(form->Edit2->Text(), c.edit2);
    }
    peerOf(*form).simulateDropFiles({"/videos/corner.avi"});
    EXPECT_EQ(form->Edit1->Text(), "/videos/a b.avi") << "the window's corner is no field";
    EXPECT_EQ(form->Memo1->Lines->Count(), 0) << "a drop logs nothing";
}

TEST_F(HandlersTest, AboutShowsTwoLinesAndOneOkButtonAndLogsNothing) {
    form->Memo1->Lines->Add("before");
    const MessageBoxSeen seen = answerMessageBoxDuring([&] { click(*form->Button1); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, "Quellor");
    EXPECT_EQ(seen.text, "By Brannoch\nbrannoch@quellor.example");
    EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(memoLines(*form->Memo1), std::vector<std::string>{"before"});
    EXPECT_TRUE(form->Visible());
}

}  // namespace
}  // namespace quellor::guitest
