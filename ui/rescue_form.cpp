#include "ui/rescue_form.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
#include "engine/frames/frame_report.h"
#include "engine/frames/frame_scan.h"
#include "engine/repair/repair_command.h"
#include "engine/rescue/rescue_command.h"
#include "engine/undo/undo_command.h"
#include "engine/undo/undo_store.h"

using namespace vcl;
using quellor::card::Verdict;
using quellor::ui::ClipRow;

// The form description, built into the program (see CMakeLists.txt).
extern const unsigned char kRescueFormDfm[];
extern const std::size_t kRescueFormDfm_size;

TRescueForm* RescueForm = nullptr;

namespace {

// The selected clip's frames are read for its map up to this size; a larger clip's
// would keep the map's reader (and Fix, which waits for the file) busy too long.
constexpr std::uint64_t kFramesOnMapLimit = std::uint64_t{1} << 30;

const PublishedTable& publishedTable() {
    using P = Published<TRescueForm>;
    static const PublishedTable table{
        "TRescueForm",
        {
            P::Field<&TRescueForm::OpenFolderButton>("OpenFolderButton", "TButton"),
            P::Field<&TRescueForm::FolderEdit>("FolderEdit", "TEdit"),
            P::Field<&TRescueForm::ReadButton>("ReadButton", "TButton"),
            P::Field<&TRescueForm::SubfoldersCheck>("SubfoldersCheck", "TCheckBox"),
            P::Field<&TRescueForm::DonorsButton>("DonorsButton", "TButton"),
            P::Field<&TRescueForm::DonorsLabel>("DonorsLabel", "TLabel"),
            P::Field<&TRescueForm::FromDataCheck>("FromDataCheck", "TCheckBox"),
            P::Field<&TRescueForm::CutDamagedCheck>("CutDamagedCheck", "TCheckBox"),
            P::Field<&TRescueForm::FpsLabel>("FpsLabel", "TLabel"),
            P::Field<&TRescueForm::FpsEdit>("FpsEdit", "TEdit"),
            P::Field<&TRescueForm::AudioLabel>("AudioLabel", "TLabel"),
            P::Field<&TRescueForm::AudioEdit>("AudioEdit", "TEdit"),
            P::Field<&TRescueForm::ClipList>("ClipList", "TListView"),
            P::Field<&TRescueForm::MapBox>("MapBox", "TPaintBox"),
            P::Field<&TRescueForm::ReportMemo>("ReportMemo", "TMemo"),
            P::Field<&TRescueForm::FixButton>("FixButton", "TButton"),
            P::Field<&TRescueForm::FixAllButton>("FixAllButton", "TButton"),
            P::Field<&TRescueForm::UndoButton>("UndoButton", "TButton"),
            P::Field<&TRescueForm::Progress>("Progress", "TProgressBar"),
            P::Field<&TRescueForm::ProgressLabel>("ProgressLabel", "TLabel"),
            P::Field<&TRescueForm::CancelButton>("CancelButton", "TButton"),
            P::Field<&TRescueForm::LogMemo>("LogMemo", "TMemo"),
            P::Field<&TRescueForm::StatusBar>("StatusBar", "TStatusBar"),
        },
        {
            P::Handler<&TRescueForm::OpenFolderButtonClick>("OpenFolderButtonClick"),
            P::Handler<&TRescueForm::ReadButtonClick>("ReadButtonClick"),
            P::Handler<&TRescueForm::SubfoldersCheckClick>("SubfoldersCheckClick"),
            P::Handler<&TRescueForm::DonorsButtonClick>("DonorsButtonClick"),
            P::Handler<&TRescueForm::CutDamagedCheckClick>("CutDamagedCheckClick"),
            P::Handler<&TRescueForm::ClipListSelectItem>("ClipListSelectItem"),
            P::Handler<&TRescueForm::MapBoxPaint>("MapBoxPaint"),
            P::Handler<&TRescueForm::FixButtonClick>("FixButtonClick"),
            P::Handler<&TRescueForm::FixAllButtonClick>("FixAllButtonClick"),
            P::Handler<&TRescueForm::UndoButtonClick>("UndoButtonClick"),
            P::Handler<&TRescueForm::CancelButtonClick>("CancelButtonClick"),
            P::Handler<&TRescueForm::FormClose>("FormClose"),
        }};
    return table;
}

String rescueFormDescription() {
    return String(reinterpret_cast<const char*>(kRescueFormDfm), kRescueFormDfm_size);
}

const char kOwnDonors[] = "the folder's own healthy clips";

// Runs `call` on the window's thread if the form is still there by then.
void postTo(const std::weak_ptr<TRescueForm*>& alive, std::function<void()> call) {
    QueueToMainThread([alive, call = std::move(call)] {
        if (alive.lock()) call();
    });
}

// The engine's log on a worker thread: each line kept, and shown in the log pane.
class PostingLog final : public quellor::ActivityLog {
public:
    PostingLog(std::weak_ptr<TRescueForm*> alive, TMemo* memo) : alive_(std::move(alive)), memo_(memo) {}
    void append(const std::string& line) override {
        lines.push_back(line);
        TMemo* memo = memo_;
        postTo(alive_, [memo, line] { memo->Lines->Add(line); });
    }
    std::vector<std::string> lines;

private:
    std::weak_ptr<TRescueForm*> alive_;
    TMemo* memo_;
};

std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

TRescueForm::TRescueForm(TComponent* Owner)
    : TForm(Owner, rescueFormDescription(), publishedTable()),
      alive_(std::make_shared<TRescueForm*>(this)),
      mapReader_(std::make_unique<quellor::ui::LatestOnly>()) {
    OnDropFiles = [this](TObject*, const std::vector<String>& paths) { OpenPaths(paths); };
    // Paths dropped onto the folder field are read as the field's; the frame rate and
    // audio fields take no paths, so a drop there is the window's.
    // (The published fields are bound only once the form is complete: found by name here.)
    for (const char* name : {"FolderEdit", "FpsEdit", "AudioEdit"}) {
        if (auto* field = dynamic_cast<TEdit*>(FindComponent(name))) {
            field->OnDropFiles = [this](TObject*, const std::vector<String>& paths) { OpenPaths(paths); };
        }
    }
    OnResize = [this](TObject*) {
        shareHeight();
        // Kept as it changes, so that a window that never closes normally keeps it too.
        saveSettings();
    };
    AcceptDroppedFiles();
    // Work that ran out of memory posts no end of its own: the window is told here.
    const auto failed = [this, alive = std::weak_ptr<TRescueForm*>(alive_)](const std::string& sentence) {
        postTo(alive, [this, sentence] {
            LogMemo->Lines->Add(sentence);
            StatusBar->SetSimpleText(sentence);
            setBusy(false);
        });
    };
    job_.onFailure(failed);
    mapReader_->onFailure(failed);
}

TRescueForm::~TRescueForm() {
    job_.requestStop();
    job_.wait();
    mapReader_.reset();
    alive_.reset();
}

void TRescueForm::post(std::function<void()> call) {
    postTo(alive_, std::move(call));
}

void TRescueForm::UseUndoStore(std::optional<quellor::UndoStore> store, const std::string& problem) {
    undoStore_ = std::move(store);
    undoProblem_ = problem;
}

void TRescueForm::UseSettings(const std::string& path) {
    const quellor::ui::RescueSettings settings = quellor::ui::loadSettings(path);
    if (settings.clientWidth > 0) SetCurrentClientSize(settings.clientWidth, settings.clientHeight);
    FolderEdit->SetText(settings.folder);
    SubfoldersCheck->SetChecked(settings.subfolders);
    donorsFolder_ = settings.donors;
    if (!donorsFolder_.empty()) DonorsLabel->SetCaption(String(kOwnDonors) + " and those in " + donorsFolder_);
    // Only now: restoring the size must not save the settings half restored.
    settingsPath_ = path;
    saved_ = settings;
}

// The list and the report pane share the window's height beyond the designed one, half
// each (the map between them moves with the list's end): a taller window shows more clips
// and more of the selected clip's report. The anchors of the description say "the list
// stretches, the panes below keep to the bottom"; the designed bounds given here make
// the anchored result the shared one.
void TRescueForm::shareHeight() {
    if (ClipList == nullptr) return;  // not yet bound
    if (!designedSplit_) designedSplit_ = {ClipList->BoundsRect(), MapBox->BoundsRect(), ReportMemo->BoundsRect()};
    const auto& [list, map, report] = *designedSplit_;
    const int grown = CurrentClientSize().second - ClientHeight();
    const int toList = grown / 2;
    ClipList->SetBounds(list.Left, list.Top, list.Width, list.Height + toList - grown);
    MapBox->SetBounds(map.Left, map.Top + toList - grown, map.Width, map.Height);
    ReportMemo->SetBounds(report.Left, report.Top + toList - grown, report.Width, report.Height + grown - toList);
}

void TRescueForm::saveSettings() {
    if (settingsPath_.empty()) return;
    quellor::ui::RescueSettings settings;
    std::tie(settings.clientWidth, settings.clientHeight) = CurrentClientSize();
    settings.folder = FolderEdit->Text();
    settings.subfolders = SubfoldersCheck->Checked();
    settings.donors = donorsFolder_;
    if (settings == saved_) return;
    std::string problem;
    // Nothing to tell the user: the next start simply begins afresh.
    if (quellor::ui::saveSettings(settingsPath_, settings, problem)) saved_ = settings;
}

void TRescueForm::FormClose(TObject* /*Sender*/) {
    job_.requestStop();
    saveSettings();
}

// ---- reading a folder ----------------------------------------------------------------------

void TRescueForm::OpenPaths(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (busy_) {
        StatusBar->SetSimpleText("Busy: press Cancel first, then drop or open again.");
        return;
    }
    FolderEdit->SetText(paths.size() == 1 ? paths.front() : paths.front() + " and " + counted(paths.size() - 1, "more", "more"));
    startReading(paths);
}

void TRescueForm::OpenFolderButtonClick(TObject* /*Sender*/) {
    String folder = inputs_.size() == 1 ? inputs_.front() : FolderEdit->Text();
    if (!SelectDirectory("Open a folder of clips", this, folder)) return;
    FolderEdit->SetText(folder);
    startReading({folder});
}

void TRescueForm::ReadButtonClick(TObject* /*Sender*/) {
    const String folder = FolderEdit->Text();
    if (folder.empty()) {
        StatusBar->SetSimpleText("Type a folder's path first, or choose one with Open folder ...");
        return;
    }
    // What the field shows for several dropped paths reads them again.
    if (inputs_.size() > 1 && inputs_.front() != folder && folder.rfind(inputs_.front() + " and ", 0) == 0) {
        startReading(inputs_);
        return;
    }
    startReading({folder});
}

void TRescueForm::SubfoldersCheckClick(TObject* /*Sender*/) {
    saveSettings();
    if (!inputs_.empty() && !busy_) startReading(inputs_);
}

void TRescueForm::DonorsButtonClick(TObject* /*Sender*/) {
    String folder = donorsFolder_;
    if (!SelectDirectory("Donors: a folder of good clips from the same camera", this, folder)) return;
    donorsFolder_ = folder;
    DonorsLabel->SetCaption(String(kOwnDonors) + " and those in " + donorsFolder_);
    saveSettings();
    if (!inputs_.empty() && !busy_) startReading(inputs_);
}

void TRescueForm::startReading(std::vector<std::string> inputs) {
    // A job still running is stopped and this reading follows it: never waited for here.
    ++generation_;
    inputs_ = inputs;
    rows_.clear();
    ClipList->Clear();
    map_ = {};
    mapPath_.clear();
    ReportMemo->Lines->Clear();
    MapBox->Invalidate();
    Progress->SetPosition(0);
    ProgressLabel->SetCaption("");
    StatusBar->SetSimpleText("Reading " + inputs.front() + " ...");
    setBusy(true);
    saveSettings();

    quellor::card::ScanOptions options;
    options.recursive = SubfoldersCheck->Checked();
    if (!donorsFolder_.empty()) options.extraDonors.push_back(donorsFolder_);
    const std::weak_ptr<TRescueForm*> alive = alive_;
    const unsigned generation = generation_;
    job_.start([this, alive, generation, inputs = std::move(inputs), options](const std::atomic<bool>& stop) mutable {
        // Progress is shown at most every 50 ms: the window draws it, not every chunk.
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        options.progress = [&](const quellor::card::Progress& progress) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last < std::chrono::milliseconds(50) && progress.phase != quellor::card::Progress::Phase::Done) return;
            last = now;
            postTo(alive, [this, generation, progress] {
                if (generation == generation_) showProgress(progress);
            });
        };
        options.clipRead = [&](std::size_t, const quellor::card::ClipResult& clip) {
            postTo(alive, [this, generation, clip] {
                if (generation == generation_) addRow(clip);
            });
        };
        options.donorRanked = [&](std::size_t index, const quellor::card::ClipResult& clip) {
            postTo(alive, [this, generation, index, clip] {
                if (generation != generation_ || index >= rows_.size()) return;
                rows_[index].clip = clip;
                showRow(static_cast<int>(index));
                // The selected clip's report says what its donor, or its data, offers.
                const std::vector<int> selected = ClipList->Selected();
                if (!selected.empty() && static_cast<std::size_t>(selected.front()) == index) requestMap();
            });
        };
        options.cancel = &stop;
        // A path that is not there is the user's typing, not a clip: it is said in the
        // status line and never becomes a row.
        std::vector<std::string> missing;
        std::vector<std::string> present;
        for (const std::string& input : inputs) {
            std::error_code error;
            const bool there = std::filesystem::exists(std::filesystem::path(input), error);
            if (there) present.push_back(input);
            else if (!error || error == std::errc::no_such_file_or_directory) missing.push_back("No folder or file is at " + input);
            else missing.push_back("Cannot read " + input + ": " + error.message());
        }
        quellor::card::CardReport report;
        if (!present.empty()) report = quellor::card::scanCard(present, options);
        report.listingProblems.insert(report.listingProblems.begin(), missing.begin(), missing.end());
        postTo(alive, [this, generation, report = std::move(report)] {
            if (generation == generation_) finishReading(report);
        });
    });
}

void TRescueForm::addRow(const quellor::card::ClipResult& clip) {
    ClipRow row;
    row.clip = clip;
    row.name = quellor::ui::displayName(clip.path, inputs_);
    rows_.push_back(row);
    ClipList->AddItem(quellor::ui::rowCells(row, inputs_));
    // The first clip is selected as soon as it is there, so its map shows at once.
    if (rows_.size() == 1) {
        ClipList->SetSelected({0});
        requestMap();
    }
    updateButtons();
}

void TRescueForm::showRow(int index) {
    ClipList->SetItem(index, quellor::ui::rowCells(rows_[static_cast<std::size_t>(index)], inputs_));
}

void TRescueForm::showProgress(const quellor::card::Progress& progress) {
    using Phase = quellor::card::Progress::Phase;
    const int position = progress.bytesTotal > 0
                             ? static_cast<int>(progress.bytesDone * 1000 / progress.bytesTotal)
                             : progress.filesTotal > 0 ? static_cast<int>(progress.filesDone * 1000 / progress.filesTotal) : 0;
    Progress->SetPosition(progress.phase == Phase::Reading ? position : 1000);
    ProgressLabel->SetCaption(std::to_string(progress.filesDone) + " of " + counted(progress.filesTotal, "clip", "clips"));
    if (progress.phase == Phase::Reading) {
        StatusBar->SetSimpleText("Reading: " + std::to_string(progress.filesDone) + " of " +
                                 counted(progress.filesTotal, "clip", "clips") + ", " +
                                 quellor::ui::sizeText(progress.bytesDone) + " of " +
                                 quellor::ui::sizeText(progress.bytesTotal));
    } else if (progress.phase == Phase::RankingDonors) {
        StatusBar->SetSimpleText("Finding the best donor for each clip that needs one ...");
    }
}

void TRescueForm::finishReading(const quellor::card::CardReport& report) {
    donorPool_ = report.donorPool;
    for (const std::string& problem : report.listingProblems) LogMemo->Lines->Add(problem);
    setBusy(false);
    std::string summary = counted(rows_.size(), "clip", "clips") + ": " +
                          std::to_string(report.count(Verdict::Healthy)) + " healthy, " +
                          std::to_string(report.count(Verdict::NeedsRepair)) + " need repair, " +
                          std::to_string(report.count(Verdict::NeedsDonor)) + " need a donor, " +
                          std::to_string(report.count(Verdict::CannotHelp)) + " cannot be helped";
    if (report.cancelled) summary = "Stopped. " + summary + " so far";
    else if (rows_.empty() && !report.listingProblems.empty()) summary = report.listingProblems.front();
    else if (rows_.empty()) summary = "No AVI clips found in " + FolderEdit->Text();
    else if (!report.listingProblems.empty()) summary += "; " + report.listingProblems.front();
    StatusBar->SetSimpleText(summary);
    ProgressLabel->SetCaption(counted(rows_.size(), "clip", "clips") + " read");
    if (!report.cancelled) Progress->SetPosition(1000);
}

// ---- the selected clip's map ---------------------------------------------------------------

void TRescueForm::ClipListSelectItem(TObject* /*Sender*/) {
    requestMap();
    updateButtons();
}

void TRescueForm::requestMap() {
    const std::vector<int> selected = ClipList->Selected();
    const unsigned generation = ++mapGeneration_;
    if (selected.empty() || static_cast<std::size_t>(selected.front()) >= rows_.size()) {
        map_ = {};
        mapPath_.clear();
        ReportMemo->Lines->Clear();
        MapBox->Invalidate();
        mapShown_ = generation;
        return;
    }
    const std::size_t index = static_cast<std::size_t>(selected.front());
    const ClipRow row = rows_[index];
    const std::string path = row.clip.path;
    const std::weak_ptr<TRescueForm*> alive = alive_;
    const std::optional<quellor::UndoStore> store = undoStore_;
    const std::vector<std::string> inputs = inputs_;
    const unsigned listGeneration = generation_;
    mapReader_->request([this, alive, generation, listGeneration, index, row, path, store, inputs] {
        std::unique_lock<std::mutex> access(fileAccess_);
        quellor::avi::AviFile file = quellor::avi::inspectFile(path);
        const bool undoable = store && quellor::ui::hasUndoRecord(path, *store);
        std::optional<quellor::donor::DataGuess> guess;
        if (quellor::ui::needsHeaderFromData(row.clip)) guess = quellor::ui::guessFor(path);
        access.unlock();
        quellor::ui::ClipMap map = quellor::ui::buildClipMap(file);
        std::vector<std::string> report = quellor::ui::rowReport(row, inputs, guess ? &*guess : nullptr);
        for (const std::string& line : quellor::avi::reportLines(file)) report.push_back(line);
        postTo(alive, [this, generation, listGeneration, index, undoable, guess, path, map = std::move(map),
                       report = std::move(report)] {
            if (generation != mapGeneration_) return;
            mapShown_ = generation;
            map_ = map;
            mapPath_ = path;
            ReportMemo->Lines->Clear();
            for (const std::string& line : report) ReportMemo->Lines->Add(line);
            ReportMemo->ScrollToTop();
            MapBox->Invalidate();
            if (listGeneration == generation_ && index < rows_.size() && rows_[index].clip.path == path) {
                rows_[index].undoable = undoable;
                updateButtons();
            }
            if (guess) offerFromData(*guess);
        });
        // Then what the frames hold, where the clip is small enough to read whole while
        // the user waits: the map marks each damaged frame, the report lists them.
        if (file.openFailed || file.fileSize > kFramesOnMapLimit) return;
        access.lock();
        const quellor::frames::InspectedFrames read = quellor::frames::inspectFrames(path);
        access.unlock();
        if (read.frames.damagedCount == 0) return;
        quellor::ui::FrameChunks chunks;
        for (const quellor::frames::DamagedFrame& frame : read.frames.damaged) {
            chunks.emplace_back(frame.chunkOffset, frame.chunkOffset + 8 + frame.size);
        }
        quellor::ui::ClipMap marked = quellor::ui::buildClipMap(read.file, chunks);
        std::vector<std::string> lines = quellor::ui::rowReport(row, inputs, guess ? &*guess : nullptr);
        for (const std::string& line : quellor::frames::reportLines(read.file, read.frames)) lines.push_back(line);
        postTo(alive, [this, generation, marked = std::move(marked), lines = std::move(lines)] {
            if (generation != mapGeneration_) return;
            map_ = marked;
            ReportMemo->Lines->Clear();
            for (const std::string& line : lines) ReportMemo->Lines->Add(line);
            ReportMemo->ScrollToTop();
            MapBox->Invalidate();
        });
    });
}

// The frame rate and audio fields show what the selected clip's data suggests, unless the
// user has typed something of their own there.
void TRescueForm::offerFromData(const quellor::donor::DataGuess& guess) {
    const std::string fps = guess.fps ? quellor::donor::frameRateText(*guess.fps) : "";
    const std::string audio = guess.pcm ? quellor::donor::pcmFormatText(*guess.pcm) : "";
    if (FpsEdit->Text().empty() || FpsEdit->Text() == offeredFps_) {
        FpsEdit->SetText(fps);
        offeredFps_ = fps;
    }
    if (AudioEdit->Text().empty() || AudioEdit->Text() == offeredAudio_) {
        AudioEdit->SetText(audio);
        offeredAudio_ = audio;
    }
}

// With damaged frames to cut, Fix has something to do for a healthy clip too.
void TRescueForm::CutDamagedCheckClick(TObject* /*Sender*/) { updateButtons(); }

void TRescueForm::MapBoxPaint(TObject* /*Sender*/) {
    quellor::ui::paintClipMap(MapBox->Canvas(), MapBox->PaintWidth(), MapBox->PaintHeight(), map_,
                              rows_.empty() ? "The selected clip's map shows here." : "Reading the clip's map ...");
}

// ---- fixing and undoing ----------------------------------------------------------------------

std::vector<TRescueForm::Target> TRescueForm::targetsOf(const std::vector<int>& rows) const {
    std::vector<Target> targets;
    for (int row : rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) continue;
        const ClipRow& r = rows_[static_cast<std::size_t>(row)];
        targets.push_back({row, r.clip.path, r.clip.verdict});
    }
    return targets;
}

void TRescueForm::FixButtonClick(TObject* /*Sender*/) {
    startWork(Work::Fix, targetsOf(ClipList->Selected()));
}

void TRescueForm::FixAllButtonClick(TObject* /*Sender*/) {
    std::vector<int> all;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Verdict v = rows_[i].clip.verdict;
        if (v == Verdict::NeedsRepair || v == Verdict::NeedsDonor || (v == Verdict::Healthy && CutDamagedCheck->Checked())) {
            all.push_back(static_cast<int>(i));
        }
    }
    startWork(Work::Fix, targetsOf(all));
}

void TRescueForm::UndoButtonClick(TObject* /*Sender*/) {
    startWork(Work::Undo, targetsOf(ClipList->Selected()));
}

void TRescueForm::startWork(Work work, std::vector<Target> targets) {
    if (busy_ || targets.empty()) return;
    if (!undoStore_) {
        const std::string line = "No undo records can be kept (" + undoProblem_ + "): nothing is changed without them.";
        LogMemo->Lines->Add(line);
        StatusBar->SetSimpleText(line);
        return;
    }
    // A field still showing what the window offered from a clip's data is not the user's:
    // each clip then takes what its own data suggests.
    quellor::ui::FixChoice choice;
    std::string problem;
    const std::string fps = FpsEdit->Text() == offeredFps_ ? std::string() : FpsEdit->Text();
    const std::string audio = AudioEdit->Text() == offeredAudio_ ? std::string() : AudioEdit->Text();
    if (!quellor::ui::readFixChoice(FromDataCheck->Checked(), fps, audio, choice, problem)) {
        LogMemo->Lines->Add(problem);
        StatusBar->SetSimpleText(problem);
        return;
    }
    choice.cutDamaged = CutDamagedCheck->Checked();
    setBusy(true);
    Progress->SetPosition(0);
    ProgressLabel->SetCaption("0 of " + counted(targets.size(), "clip", "clips"));
    const std::weak_ptr<TRescueForm*> alive = alive_;
    const unsigned generation = generation_;
    TMemo* log = LogMemo;
    std::vector<quellor::ui::ClipWork> works;
    for (const Target& target : targets) {
        works.push_back({target.path, rows_[static_cast<std::size_t>(target.row)].clip, donorPool_});
    }
    job_.start([this, alive, generation, work, targets = std::move(targets), works = std::move(works), choice,
                store = *undoStore_, log, inputs = inputs_](const std::atomic<bool>& stop) {
        using Kind = quellor::ui::WorkOutcome::Kind;
        std::size_t reached = 0, succeeded = 0;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (stop.load()) break;
            const Target& target = targets[i];
            const std::string name = quellor::ui::displayName(target.path, inputs);
            postTo(alive, [this, generation, work, name, i, total = targets.size()] {
                if (generation != generation_) return;
                StatusBar->SetSimpleText(std::string(work == Work::Fix ? "Fixing " : "Undoing ") + name + " (" +
                                         std::to_string(i + 1) + " of " + std::to_string(total) + ")");
                Progress->SetPosition(static_cast<int>(i * 1000 / total));
            });
            PostingLog lines(alive, log);
            std::unique_lock<std::mutex> access(fileAccess_);
            const quellor::ui::WorkOutcome outcome = work == Work::Undo ? quellor::ui::undoClip(target.path, store, lines)
                                                                        : quellor::ui::fixClip(works[i], choice, store, lines);
            access.unlock();
            ++reached;
            if (outcome.kind == Kind::Fixed || outcome.kind == Kind::Undone) ++succeeded;
            postTo(alive, [this, generation, target, outcome, reached, total = targets.size()] {
                if (generation != generation_ || static_cast<std::size_t>(target.row) >= rows_.size()) return;
                ProgressLabel->SetCaption(std::to_string(reached) + " of " + counted(total, "clip", "clips"));
                ClipRow& row = rows_[static_cast<std::size_t>(target.row)];
                // A clip that cannot even be opened now (another program holds it) keeps
                // what was read of it before.
                const bool unopened = outcome.after && outcome.after->verdict == Verdict::CannotHelp &&
                                      outcome.after->reason == quellor::card::Reason::CannotOpen;
                if (outcome.after && !unopened) {
                    // The donor the card chose stays named: a clip read alone has no
                    // healthy neighbours to rank.
                    const quellor::card::ClipResult before = row.clip;
                    row.clip = *outcome.after;
                    if (before.donorStatus == quellor::card::DonorStatus::Chosen &&
                        (outcome.after->verdict == Verdict::NeedsDonor || outcome.after->verdict == Verdict::Healthy)) {
                        row.clip.donorStatus = before.donorStatus;
                        row.clip.donor = before.donor;
                        row.clip.donorFit = before.donorFit;
                        row.clip.candidatesChecked = before.candidatesChecked;
                    }
                }
                row.result = outcome.result;
                row.undoable = outcome.undoable;
                showRow(target.row);
                if (!ClipList->Selected().empty() && ClipList->Selected().front() == target.row) requestMap();
                updateButtons();
            });
        }
        postTo(alive, [this, generation, work, reached, succeeded, total = targets.size(), stopped = stop.load()] {
            if (generation == generation_) finishWork(work, reached, succeeded, total, stopped);
        });
    });
}

// The counter, the status line and the buttons say the same of the run that ended: how
// many of the clips it was given it reached, and how many of those it mended.
void TRescueForm::finishWork(Work work, std::size_t reached, std::size_t succeeded, std::size_t total, bool stopped) {
    setBusy(false);
    Progress->SetPosition(stopped ? Progress->Position() : 1000);
    ProgressLabel->SetCaption(std::to_string(reached) + " of " + counted(total, "clip", "clips"));
    std::string summary = (work == Work::Fix ? "Fixed " : "Undid ") + std::to_string(succeeded) + " of " +
                          counted(total, "clip", "clips");
    if (stopped) summary = "Stopped. " + summary + " (" + std::to_string(reached) + " reached)";
    if (succeeded < reached) {
        summary += "; the log below says why " + counted(reached - succeeded, "clip was", "clips were") + " not " +
                   (work == Work::Fix ? "fixed" : "undone") + ".";
    } else {
        summary += "; the log below shows every change.";
    }
    StatusBar->SetSimpleText(summary);
}

void TRescueForm::CancelButtonClick(TObject* /*Sender*/) {
    if (!busy_) return;
    job_.requestStop();
    StatusBar->SetSimpleText("Stopping ...");
}

// ---- the buttons' state ------------------------------------------------------------------------

void TRescueForm::setBusy(bool busy) {
    busy_ = busy;
    updateButtons();
}

void TRescueForm::updateButtons() {
    bool anyNeeds = false, selectedNeeds = false;
    const std::vector<int> selected = ClipList->Selected();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Verdict v = rows_[i].clip.verdict;
        const bool needs = v == Verdict::NeedsRepair || v == Verdict::NeedsDonor ||
                           (v == Verdict::Healthy && CutDamagedCheck->Checked());
        anyNeeds |= needs;
        if (needs && std::find(selected.begin(), selected.end(), static_cast<int>(i)) != selected.end()) selectedNeeds = true;
    }
    OpenFolderButton->SetEnabled(!busy_);
    ReadButton->SetEnabled(!busy_);
    DonorsButton->SetEnabled(!busy_);
    SubfoldersCheck->SetEnabled(!busy_);
    CutDamagedCheck->SetEnabled(!busy_);
    bool selectedUndoable = false;
    for (int row : selected) {
        if (row >= 0 && static_cast<std::size_t>(row) < rows_.size()) selectedUndoable |= rows_[static_cast<std::size_t>(row)].undoable;
    }
    FixButton->SetEnabled(!busy_ && selectedNeeds);
    FixAllButton->SetEnabled(!busy_ && anyNeeds);
    // Only a clip with an undo record has anything to undo.
    UndoButton->SetEnabled(!busy_ && selectedUndoable);
    CancelButton->SetEnabled(busy_);
}
