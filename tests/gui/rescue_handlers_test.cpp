// The rescue window used as a person would, through the peers on any backend: a folder
// opened, dropped or typed fills the list as the card reader reads it; Fix all mends
// every clip it can with the lines the commands log, Undo gives each back byte for
// byte; keys (Enter, Escape, Delete, Alt and a letter) do what their buttons do or
// nothing; a file another program holds shows the system's reason; the window keeps
// its size and folder.
#include "tests/gui/gui_test_support.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "engine/card/card.h"
#include "engine/repair/repair_command.h"
#include "engine/rescue/rescue_command.h"
#include "engine/rescue/rescue_from_data.h"
#include "engine/undo/undo_store.h"
#include "platform/text/visible_line.h"
#include "platform/vcl/src/testing.h"
#include "tests/support/avi_builder.h"
#include "tests/support/coded_frames.h"
#include "engine/frames/frame_scan.h"
#include "ui/rescue_settings.h"

namespace quellor::guitest {
namespace {

namespace fs = std::filesystem;
using test::AviBuilder;
using test::Bytes;

// The builder's frames are a byte pattern: a compression the fit check does not look
// for in the frames' first bytes lets them pass.
AviBuilder clip(std::size_t frames, std::uint32_t frameSize = 1000) {
    AviBuilder b;
    b.video(320, 240, 25, "H264").audio().junkAfterHeader(300);
    for (std::size_t i = 0; i < frames; ++i) {
        b.chunks(0, 1, frameSize + 37 * static_cast<std::uint32_t>(i % 50)).chunks(1, 1, 640);
    }
    return b;
}

class RescueHandlersTest : public RescueWindowTest {
protected:
    void SetUp() override {
        RescueWindowTest::SetUp();
        folder = cards.file("card");
        fs::create_directories(folder);
        write("a.avi", clip(10).build().bytes());
        write("b.avi", clip(6).build().bytes());
        const test::BuiltAvi whole = clip(10).build();
        Bytes zeroed = whole.bytes();
        std::fill(zeroed.begin(), zeroed.begin() + whole.layout.headerLength, 0);
        write("c.avi", zeroed);
        Bytes cut = clip(12).withoutIdx1().build().bytes();
        cut.resize(cut.size() - 1000);
        write("d.avi", cut);
        write("e.avi", Bytes(5000, 0x55));
    }
    // Paths as the card lists them: the folder, the system's separator, the name.
    std::string path(const std::string& name) const { return (fs::path(folder) / name).string(); }
    void write(const std::string& name, const Bytes& bytes) { test::writeAll(path(name), bytes); }

    void openFolder(const std::string& chosen) {
        vcl::testing::SetSelectDirectoryAnswer([chosen](const String&, String& directory) {
            directory = chosen;
            return true;
        });
        click(*form->OpenFolderButton);
        waitUntilIdle();
    }
    backend::ListViewPeer& list() { return dynamic_cast<backend::ListViewPeer&>(peerOf(*form->ClipList)); }
    std::vector<std::string> shownRow(int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < static_cast<int>(ui::Column::Count); ++c) cells.push_back(list().shownCell(row, c));
        return cells;
    }
    std::string shownCell(int row, ui::Column column) { return list().shownCell(row, static_cast<int>(column)); }
    std::string status() { return dynamic_cast<backend::StatusBarPeer&>(peerOf(*form->StatusBar)).shownText(); }
    std::map<std::string, Bytes> snapshot() {
        std::map<std::string, Bytes> files;
        for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().string()] = test::readAll(entry.path().string());
        return files;
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        for (int i = 0; i < form->LogMemo->Lines->Count(); ++i) lines.push_back(form->LogMemo->Lines->Strings(i));
        return lines;
    }

    test::TempDir cards;
    std::string folder;
};

TEST_F(RescueHandlersTest, AFolderOpenedFillsTheListAsTheCardReaderReadsIt) {
    openFolder(folder);
    const std::vector<std::string> inputs{folder};
    const card::CardReport expected = card::scanCard(inputs);
    ASSERT_EQ(expected.clips.size(), 5u);
    ASSERT_EQ(list().rowCount(), 5);
    for (std::size_t i = 0; i < expected.clips.size(); ++i) {
        SCOPED_TRACE(expected.clips[i].path);
        ui::ClipRow row;
        row.clip = expected.clips[i];
        EXPECT_EQ(shownRow(static_cast<int>(i)), ui::rowCells(row, inputs));
    }
    // What a person reads, cell by cell: each kind of clip and its verdict.
    EXPECT_EQ(shownCell(0, ui::Column::Name), "a.avi");
    EXPECT_EQ(shownCell(0, ui::Column::Verdict), "Healthy");
    EXPECT_EQ(shownCell(0, ui::Column::ByHeader), "0:00.40");
    EXPECT_EQ(shownCell(2, ui::Column::Verdict), "Needs a donor");
    EXPECT_EQ(shownCell(2, ui::Column::ByHeader), "-");
    EXPECT_EQ(shownCell(2, ui::Column::ByData), "0:00.40");
    EXPECT_EQ(shownCell(2, ui::Column::Donor), "a.avi");
    EXPECT_EQ(shownCell(3, ui::Column::Verdict), "Needs repair");
    EXPECT_EQ(shownCell(4, ui::Column::Verdict), "Cannot be helped");
    EXPECT_EQ(status(), "5 clips: 2 healthy, 1 need repair, 1 need a donor, 1 cannot be helped");
    EXPECT_EQ(dynamic_cast<backend::ProgressBarPeer&>(peerOf(*form->Progress)).position(), 1000);
    EXPECT_EQ(form->FolderEdit->Text(), folder);

    // The first clip is selected, its map drawn and its report shown as inspect prints it.
    EXPECT_EQ(list().selection(), std::vector<int>{0});
    const avi::AviFile first = avi::inspectFile(path("a.avi"));
    EXPECT_EQ(form->Map().fileSize, first.fileSize);
    EXPECT_EQ(form->Map().spans, ui::buildClipMap(first).spans);
    // The row's words first, whole, then the report as inspect prints it.
    std::string report = "Healthy\n";
    for (const std::string& line : avi::reportLines(first)) report += "\n" + text::VisibleLine(line);
    EXPECT_EQ(peerOf(*form->ReportMemo).shownText(), report);
    // Fix all is there to press; Fix waits for a clip that needs it to be selected.
    EXPECT_TRUE(peerOf(*form->FixAllButton).enabled());
    EXPECT_FALSE(peerOf(*form->FixButton).enabled());
    EXPECT_FALSE(peerOf(*form->CancelButton).enabled());
    list().setSelection({3});
    form->ClipListSelectItem(form->ClipList);
    waitUntilIdle();
    EXPECT_TRUE(peerOf(*form->FixButton).enabled());
    EXPECT_EQ(form->Map().fileSize, fs::file_size(path("d.avi")));

    // A cancelled chooser leaves everything as it was.
    vcl::testing::SetSelectDirectoryAnswer([](const String&, String&) { return false; });
    click(*form->OpenFolderButton);
    EXPECT_EQ(list().rowCount(), 5);
    EXPECT_EQ(form->FolderEdit->Text(), folder);
}

TEST_F(RescueHandlersTest, FixAllLogsWhatTheCommandsLogAndUndoGivesEveryClipBack) {
    const std::map<std::string, Bytes> before = snapshot();
    openFolder(folder);
    click(*form->FixAllButton);
    waitUntilIdle();
    const std::vector<std::string> fixLines = logLines();
    const std::map<std::string, Bytes> fixed = snapshot();
    for (int row : {2, 3}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(shownCell(row, ui::Column::Verdict), "Healthy");
        EXPECT_EQ(shownCell(row, ui::Column::Result), "Fixed");
    }
    EXPECT_EQ(shownCell(2, ui::Column::Donor), "a.avi") << "the donor used stays named";
    for (const char* untouched : {"a.avi", "b.avi", "e.avi"}) EXPECT_EQ(fixed.at(path(untouched)), before.at(path(untouched))) << untouched;
    EXPECT_NE(fixed.at(path("c.avi")), before.at(path("c.avi")));
    EXPECT_NE(fixed.at(path("d.avi")), before.at(path("d.avi")));
    // The counter, the status line and Undo say the same of the run: two clips to fix, both fixed.
    EXPECT_EQ(status(), "Fixed 2 of 2 clips; the log below shows every change.");
    EXPECT_EQ(dynamic_cast<backend::LabelPeer&>(peerOf(*form->ProgressLabel)).shownText(), "2 of 2 clips");
    EXPECT_FALSE(peerOf(*form->UndoButton).enabled()) << "a.avi, selected, was never changed";

    // Undo on both fixed clips: every byte back, the old verdicts back.
    list().setSelection({2, 3});
    form->ClipListSelectItem(form->ClipList);
    waitUntilIdle();
    EXPECT_TRUE(peerOf(*form->UndoButton).enabled());
    click(*form->UndoButton);
    waitUntilIdle();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(status(), "Undid 2 of 2 clips; the log below shows every change.");
    EXPECT_FALSE(peerOf(*form->UndoButton).enabled()) << "nothing is left to undo";
    EXPECT_EQ(shownCell(2, ui::Column::Verdict), "Needs a donor");
    EXPECT_EQ(shownCell(3, ui::Column::Verdict), "Needs repair");
    EXPECT_EQ(shownCell(2, ui::Column::Result), "Undone");
    EXPECT_EQ(shownCell(3, ui::Column::Result), "Undone");

    // The same commands run directly on the same files log the same lines and leave
    // the same bytes: the window adds nothing and leaves nothing out.
    test::RecordingLog direct;
    const UndoStore store(state.file("direct"));
    rescue::runRescueCommand(path("c.avi"), {path("a.avi"), path("b.avi")}, &store, direct, direct);
    repair::runRepairCommand(path("d.avi"), &store, direct);
    EXPECT_EQ(std::vector<std::string>(fixLines.begin(), fixLines.end()), direct.lines);
    EXPECT_EQ(snapshot(), fixed);
}

// A folder of clips whose headers are gone and no healthy clip among them: Fix all says
// for each clip why nothing was done and what would help, with what its data suggests;
// with Build from data ticked the same Fix rebuilds each from its own data, as
// quellor-cli rescue --no-donor does, and Undo gives the bytes back.
TEST_F(RescueHandlersTest, WithNoDonorTheLogSaysWhyAndBuildFromDataRebuildsFromTheClipsOwnData) {
    const std::string alone = cards.file("alone");
    fs::create_directories(alone);
    // PCM audio as a camera's: 8000 Hz, one channel, 16 bits (640 bytes a frame at 25 a second).
    AviBuilder b;
    b.video(320, 240, 25, "MJPG").jpegFrameStarts().audio().junkAfterHeader(300);
    for (int i = 0; i < 30; ++i) b.chunks(0, 1, 1500 + 11 * static_cast<std::uint32_t>(i)).chunks(1, 1, 640);
    const test::BuiltAvi built = b.build();
    Bytes zeroed = built.bytes();
    std::fill(zeroed.begin(), zeroed.begin() + static_cast<std::ptrdiff_t>(built.layout.moviOffsets[0]), 0);
    const std::string first = (fs::path(alone) / "x1.avi").string(), second = (fs::path(alone) / "x2.avi").string();
    test::writeAll(first, zeroed);
    Bytes cut = zeroed;
    cut.resize(cut.size() * 3 / 5);
    test::writeAll(second, cut);
    const Bytes firstBefore = test::readAll(first), secondBefore = test::readAll(second);

    openFolder(alone);
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(shownCell(0, ui::Column::Donor), "no healthy clip");
    // The selected clip's data fills the fields, and the report says it whole.
    EXPECT_EQ(form->FpsEdit->Text(), "25");
    EXPECT_EQ(form->AudioEdit->Text(), "8000:1:16");
    EXPECT_NE(peerOf(*form->ReportMemo).shownText().find("Build from data: frame rate 25, PCM audio 8000:1:16"),
              std::string::npos)
        << peerOf(*form->ReportMemo).shownText();
    EXPECT_FALSE(peerOf(*form->UndoButton).enabled()) << "nothing was changed yet";

    click(*form->FixAllButton);
    waitUntilIdle();
    EXPECT_EQ(test::readAll(first), firstBefore);
    EXPECT_EQ(test::readAll(second), secondBefore);
    EXPECT_EQ(status(), "Fixed 0 of 2 clips; the log below says why 2 clips were not fixed.");
    EXPECT_EQ(dynamic_cast<backend::LabelPeer&>(peerOf(*form->ProgressLabel)).shownText(), "2 of 2 clips");
    EXPECT_EQ(shownCell(0, ui::Column::Result), "Not fixed: no donor fits");
    std::vector<std::string> lines = logLines();
    for (const std::string& clipPath : {first, second}) {
        SCOPED_TRACE(clipPath);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Not fixed \"" + clipPath + "\": no header at the start: zeroed or overwritten, and no healthy "
                            "clip and no extra donor to check."),
                  lines.end());
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "   Or tick Build from data to build its header from its own data (frame rate 25, PCM audio "
                        "8000:1:16, as its data suggests: check them)."),
              lines.end());
    EXPECT_FALSE(peerOf(*form->UndoButton).enabled());

    // A frame rate that is not one is refused before anything runs.
    form->LogMemo->Lines->Clear();
    dynamic_cast<backend::CheckBoxPeer&>(peerOf(*form->FromDataCheck)).simulateClick();
    ASSERT_TRUE(form->FromDataCheck->Checked());
    form->FpsEdit->SetText("fast");
    click(*form->FixAllButton);
    waitUntilIdle();
    EXPECT_EQ(status(), "The frame rate is frames a second (as 25 or 30000/1001), not fast.");
    EXPECT_EQ(test::readAll(first), firstBefore);

    // Built from the data: the lines rescue --no-donor logs, for each clip with its own
    // data's values where a field is left empty.
    form->FpsEdit->SetText("");
    form->LogMemo->Lines->Clear();
    click(*form->FixAllButton);
    waitUntilIdle();
    EXPECT_EQ(status(), "Fixed 2 of 2 clips; the log below shows every change.");
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(shownCell(row, ui::Column::Verdict), "Healthy");
        EXPECT_EQ(shownCell(row, ui::Column::Result), "Fixed");
    }
    lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Rescuing \"" + first + "\" from its data alone"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Building the header of \"" + first + "\" from its data: PCM audio 8000:1:16 as its data suggests."),
              lines.end());
    const Bytes firstFixed = test::readAll(first);
    EXPECT_NE(firstFixed, firstBefore);

    // The same from quellor-cli's command on a copy of the clip leaves the same bytes.
    const std::string copy = cards.file("copy.avi");
    test::writeAll(copy, firstBefore);
    donor::DataHeaderOptions options;
    options.pcm = donor::parsePcmFormat("8000:1:16");
    test::RecordingLog direct;
    const UndoStore store(state.file("direct"));
    EXPECT_TRUE(rescue::runRescueFromData(copy, options, &store, direct));
    EXPECT_EQ(test::readAll(copy), firstFixed);

    list().setSelection({0, 1});
    form->ClipListSelectItem(form->ClipList);
    waitUntilIdle();
    ASSERT_TRUE(peerOf(*form->UndoButton).enabled());
    click(*form->UndoButton);
    waitUntilIdle();
    EXPECT_EQ(test::readAll(first), firstBefore);
    EXPECT_EQ(test::readAll(second), secondBefore);
}

// A folder that is not there is said in the status line; it never becomes a row.
TEST_F(RescueHandlersTest, AFolderThatIsNotThereIsAnErrorNotARow) {
    const std::string nowhere = cards.file("no-such-folder");
    form->FolderEdit->SetText(nowhere);
    click(*form->ReadButton);
    waitUntilIdle();
    EXPECT_EQ(list().rowCount(), 0);
    EXPECT_EQ(status(), "No folder or file is at " + nowhere);
    // Beside one that is there, the clips of that one are read.
    peerOf(*form).simulateDropFiles({nowhere, path("a.avi")});
    waitUntilIdle();
    ASSERT_EQ(list().rowCount(), 1);
    EXPECT_EQ(shownCell(0, ui::Column::Name), "a.avi");
    EXPECT_EQ(status(), "1 clip: 1 healthy, 0 need repair, 0 need a donor, 0 cannot be helped; No folder or file is at " + nowhere);
}

TEST_F(RescueHandlersTest, FilesDroppedOnTheWindowAreRead) {
    peerOf(*form).simulateDropFiles({path("d.avi"), path("a.avi")});
    waitUntilIdle();
    ASSERT_EQ(list().rowCount(), 2);
    EXPECT_EQ(shownCell(0, ui::Column::Name), "d.avi");
    EXPECT_EQ(shownCell(1, ui::Column::Name), "a.avi");
    EXPECT_EQ(form->FolderEdit->Text(), path("d.avi") + " and 1 more");
    // A folder dropped alone is read as a folder.
    peerOf(*form).simulateDropFiles({folder});
    waitUntilIdle();
    EXPECT_EQ(list().rowCount(), 5);
    EXPECT_EQ(form->FolderEdit->Text(), folder);
    // Onto the folder field: its path, and read; onto the frame rate field: read the same,
    // the field keeping no path.
    dropOn(*form, *form->FolderEdit, {path("b.avi")});
    waitUntilIdle();
    EXPECT_EQ(form->FolderEdit->Text(), path("b.avi"));
    ASSERT_EQ(list().rowCount(), 1);
    form->FpsEdit->SetText("25");
    dropOn(*form, *form->FpsEdit, {folder});
    waitUntilIdle();
    EXPECT_EQ(form->FolderEdit->Text(), folder);
    EXPECT_EQ(form->FpsEdit->Text(), "25");
    EXPECT_EQ(list().rowCount(), 5);
}

TEST_F(RescueHandlersTest, EnterReadsTheTypedFolderAndEscapeStopsTheReading) {
    // The window opens with the folder field ready: what is typed first goes there.
    EXPECT_TRUE(peerOf(*form->FolderEdit).focused());
    typeText(*form, folder);
    EXPECT_EQ(form->FolderEdit->Text(), folder);
    pressKey(*form, Key::Enter);
    waitUntilIdle();
    EXPECT_EQ(list().rowCount(), 5);

    // A card large enough to be read for a while: Escape stops it part way.
    const std::string big = cards.file("big");
    fs::create_directories(big);
    const Bytes long_clip = clip(200, 200).build().bytes();
    for (int i = 0; i < 300; ++i) test::writeAll(big + "/clip" + std::to_string(1000 + i) + ".avi", long_clip);
    form->FolderEdit->SetText(big);
    form->FolderEdit->SetFocus();
    pressKey(*form, Key::Enter);
    EXPECT_TRUE(form->Busy());
    EXPECT_TRUE(peerOf(*form->CancelButton).enabled());
    pressKey(*form, Key::Escape);
    waitUntilIdle();
    EXPECT_LT(list().rowCount(), 300);
    EXPECT_EQ(status().rfind("Stopped.", 0), 0u) << status();
    EXPECT_TRUE(form->Visible()) << "Escape never closes the window";
}

TEST_F(RescueHandlersTest, DeleteInTheListChangesNothingAndAltKeysPressTheirButtons) {
    const std::map<std::string, Bytes> before = snapshot();
    int asked = 0;
    vcl::testing::SetSelectDirectoryAnswer([&](const String&, String& directory) {
        ++asked;
        directory = folder;
        return true;
    });
    pressAltKey(*form, 'o');
    EXPECT_EQ(asked, 1) << "Alt+O opens the folder chooser";
    waitUntilIdle();
    ASSERT_EQ(list().rowCount(), 5);
    list().setSelection({3});
    form->ClipList->SetFocus();
    pressKey(*form, Key::Delete);
    waitUntilIdle();
    EXPECT_EQ(list().rowCount(), 5);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(logLines().empty());

    pressAltKey(*form, 'a');
    waitUntilIdle();
    EXPECT_EQ(shownCell(3, ui::Column::Result), "Fixed") << "Alt+A is Fix all";
}

TEST_F(RescueHandlersTest, AFileAnotherProgramHoldsShowsTheSystemsReasonAndStaysAsItWas) {
    openFolder(folder);
    const Bytes before = test::readAll(path("d.avi"));
    // Held as another program holds a file it writes: no sharing at all.
    HANDLE held = CreateFileA(path("d.avi").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    list().setSelection({3});
    form->ClipListSelectItem(form->ClipList);
    click(*form->FixButton);
    waitUntilIdle(20);
    CloseHandle(held);
    // The system's own words for code 32, whatever they are on this system.
    EXPECT_EQ(shownCell(3, ui::Column::Result), "Not fixed: " + ui::systemReason(ERROR_SHARING_VIOLATION));
    EXPECT_NE(ui::systemReason(ERROR_SHARING_VIOLATION), "error 32");
    EXPECT_EQ(shownCell(3, ui::Column::Verdict), "Needs repair") << "what was read before stays";
    EXPECT_EQ(test::readAll(path("d.avi")), before);
    const std::vector<std::string> lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   Failed opening the file. code is 32"), lines.end());
}

TEST_F(RescueHandlersTest, ANameWithControlBytesShowsThemAsCaretMarks) {
    const std::string odd = path("line\nbreak.avi");
    try {
        test::writeAll(odd, clip(4).build().bytes());
    } catch (const std::exception&) {
        GTEST_SKIP() << "this system's names cannot hold a line break";
    }
    openFolder(folder);
    ASSERT_EQ(list().rowCount(), 6);
    bool found = false;
    for (int r = 0; r < 6; ++r) found |= shownCell(r, ui::Column::Name) == "line^Jbreak.avi";
    EXPECT_TRUE(found);
}

TEST_F(RescueHandlersTest, SizeFolderAndChoicesAreRememberedForTheUser) {
    const std::string settings = state.file("config/quellor-rescue.conf");
    fs::create_directories(state.file("config"));
    test::writeAll(settings, [&] {
        // Written by hand, as a person might: a Windows path's backslashes as they are.
        const std::string text = "width=900\nheight=640\nfolder=" + folder + "\nsubfolders=1\n";
        return Bytes(text.begin(), text.end());
    }());
    form->UseSettings(settings);
    Application->ProcessMessages();
    EXPECT_EQ(form->CurrentClientSize(), std::make_pair(900, 640));
    EXPECT_EQ(form->FolderEdit->Text(), folder);
    EXPECT_TRUE(form->SubfoldersCheck->Checked());

    EXPECT_EQ(ui::loadSettings(settings).clientWidth, 900) << "restoring is no change to keep";

    // Each change is kept as it is made: a window that never closes normally keeps it too.
    form->SetCurrentClientSize(820, 610);
    Application->ProcessMessages();
    dynamic_cast<backend::CheckBoxPeer&>(peerOf(*form->SubfoldersCheck)).simulateClick();
    waitUntilIdle();
    {
        const ui::RescueSettings kept = ui::loadSettings(settings);
        EXPECT_EQ(kept.clientWidth, 820);
        EXPECT_EQ(kept.clientHeight, 610);
        EXPECT_FALSE(kept.subfolders);
    }
    form->FolderEdit->SetText(path("a.avi"));
    click(*form->ReadButton);
    waitUntilIdle();
    EXPECT_EQ(ui::loadSettings(settings).folder, path("a.avi"));
    form->FolderEdit->SetText(folder);
    click(*form->ReadButton);
    waitUntilIdle();
    form->Close();
    Application->ProcessMessages();
    const ui::RescueSettings saved = ui::loadSettings(settings);
    EXPECT_EQ(saved.clientWidth, 820);
    EXPECT_EQ(saved.clientHeight, 610);
    EXPECT_EQ(saved.folder, folder);
    EXPECT_FALSE(saved.subfolders);
}

// A healthy clip with a zeroed sector inside a frame: its map marks the frame; with Cut
// damaged frames ticked Fix cuts it as quellor-cli repair --cut-damaged does, and Undo
// gives every byte back.
TEST_F(RescueHandlersTest, CutDamagedFramesMarksThemOnTheMapAndFixCutsThem) {
    const std::string frames = cards.file("frames");
    fs::create_directories(frames);
    const test::BuiltAvi built = AviBuilder().video(320, 240, 25, "MJPG").chunks(0, 8, 24000).build();
    Bytes bytes = test::withJpegFrames(built);
    test::zeroSectorIn(bytes, built.layout.chunkOffsets[0][5]);
    const std::string clipPath = (fs::path(frames) / "clip.avi").string();
    test::writeAll(clipPath, bytes);

    openFolder(frames);
    list().setSelection({0});
    form->ClipListSelectItem(form->ClipList);
    waitUntilIdle();
    EXPECT_EQ(shownCell(0, ui::Column::Verdict), "Healthy");
    const auto marked = std::count_if(form->Map().spans.begin(), form->Map().spans.end(),
                                      [](const ui::MapSpan& s) { return s.part == ui::MapPart::DamagedFrame; });
    EXPECT_EQ(marked, 1);
    EXPECT_FALSE(peerOf(*form->FixButton).enabled()) << "a healthy clip has nothing to fix";

    dynamic_cast<backend::CheckBoxPeer&>(peerOf(*form->CutDamagedCheck)).simulateClick();
    ASSERT_TRUE(form->CutDamagedCheck->Checked());
    EXPECT_TRUE(peerOf(*form->FixButton).enabled());
    click(*form->FixButton);
    waitUntilIdle();
    const std::vector<std::string> lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "   Cut: stream 0 frame 5 (0.200 s): 1 damaged frame; players show the frame before in their "
                        "place, frame 6 on is kept."),
              lines.end())
        << test::describe(lines);
    EXPECT_EQ(frames::inspectFrames(clipPath).frames.damagedCount, 0u);
    EXPECT_NE(test::readAll(clipPath), bytes);

    list().setSelection({0});
    form->ClipListSelectItem(form->ClipList);
    waitUntilIdle();
    click(*form->UndoButton);
    waitUntilIdle();
    EXPECT_EQ(test::readAll(clipPath), bytes);
}

}  // namespace
}  // namespace quellor::guitest
