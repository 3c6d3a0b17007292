#include "ui/rescue_form.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"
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

// One clip read again after a change: the card reader on that file alone.
quellor::card::ClipResult readAgain(const std::string& path) {
    const std::vector<std::string> inputs{path};
    quellor::card::CardReport report = quellor::card::scanCard(inputs);
    if (report.clips.empty()) {
        quellor::card::ClipResult missing;
        missing.path = path;
        return missing;
    }
    return report.clips.front();
}

}  // namespace

TRescueForm::TRescueForm(TComponent* Owner)
    : TForm(Owner, rescueFormDescription(), publishedTable()),
      alive_(std::make_shared<TRescueForm*>(this)),
      mapReader_(std::make_unique<quellor::ui::LatestOnly>()) {
    OnDropFiles = [this](TObject*, const std::vector<String>& paths) { OpenPaths(paths); };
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
    settingsPath_ = path;
    const quellor::ui::RescueSettings settings = quellor::ui::loadSettings(path);
    if (settings.clientWidth > 0) SetCurrentClientSize(settings.clientWidth, settings.clientHeight);
    FolderEdit->SetText(settings.folder);
    SubfoldersCheck->SetChecked(settings.subfolders);
    donorsFolder_ = settings.donors;
    if (!donorsFolder_.empty()) DonorsLabel->SetCaption(String(kOwnDonors) + " and those in " + donorsFolder_);
}

void TRescueForm::saveSettings() {
    if (settingsPath_.empty()) return;
    quellor::ui::RescueSettings settings;
    std::tie(settings.clientWidth, settings.clientHeight) = CurrentClientSize();
    settings.folder = FolderEdit->Text();
    settings.subfolders = SubfoldersCheck->Checked();
    settings.donors = donorsFolder_;
    std::string problem;
    // Nothing to tell the user at closing time: the next start simply begins afresh.
    quellor::ui::saveSettings(settingsPath_, settings, problem);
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
    if (!inputs_.empty() && !busy_) startReading(inputs_);
}

void TRescueForm::DonorsButtonClick(TObject* /*Sender*/) {
    String folder = donorsFolder_;
    if (!SelectDirectory("Donors: a folder of good clips from the same camera", this, folder)) return;
    donorsFolder_ = folder;
    DonorsLabel->SetCaption(String(kOwnDonors) + " and those in " + donorsFolder_);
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
            });
        };
        options.cancel = &stop;
        quellor::card::CardReport report = quellor::card::scanCard(inputs, options);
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
    else if (rows_.empty()) summary = "No AVI clips found in " + FolderEdit->Text();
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
    const std::string path = rows_[static_cast<std::size_t>(selected.front())].clip.path;
    const std::weak_ptr<TRescueForm*> alive = alive_;
    mapReader_->request([this, alive, generation, path] {
        std::unique_lock<std::mutex> access(fileAccess_);
        quellor::avi::AviFile file = quellor::avi::inspectFile(path);
        access.unlock();
        quellor::ui::ClipMap map = quellor::ui::buildClipMap(file);
        std::vector<std::string> report = quellor::avi::reportLines(file);
        postTo(alive, [this, generation, path, map = std::move(map), report = std::move(report)] {
            if (generation != mapGeneration_) return;
            mapShown_ = generation;
            map_ = map;
            mapPath_ = path;
            ReportMemo->Lines->Clear();
            for (const std::string& line : report) ReportMemo->Lines->Add(line);
            ReportMemo->ScrollToTop();
            MapBox->Invalidate();
        });
    });
}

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
        if (v == Verdict::NeedsRepair || v == Verdict::NeedsDonor) all.push_back(static_cast<int>(i));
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
    setBusy(true);
    Progress->SetPosition(0);
    const std::weak_ptr<TRescueForm*> alive = alive_;
    const unsigned generation = generation_;
    TMemo* log = LogMemo;
    job_.start([this, alive, generation, work, targets = std::move(targets), pool = donorPool_, store = *undoStore_,
                log, inputs = inputs_](const std::atomic<bool>& stop) {
        std::size_t done = 0;
        for (const Target& target : targets) {
            if (stop.load()) break;
            const std::string name = quellor::ui::displayName(target.path, inputs);
            const std::size_t position = done;
            postTo(alive, [this, generation, work, name, position, total = targets.size()] {
                if (generation != generation_) return;
                StatusBar->SetSimpleText(std::string(work == Work::Fix ? "Fixing " : "Undoing ") + name + " (" +
                                         std::to_string(position + 1) + " of " + std::to_string(total) + ")");
                Progress->SetPosition(static_cast<int>(position * 1000 / total));
                ProgressLabel->SetCaption(std::to_string(position) + " of " + counted(total, "clip", "clips"));
            });
            PostingLog lines(alive, log);
            std::string result;
            bool ran = true;
            std::unique_lock<std::mutex> access(fileAccess_);
            if (work == Work::Undo) {
                const bool undone = quellor::runUndoCommand(target.path, false, store, lines);
                result = undone ? "Undone" : "Not undone";
            } else if (target.verdict == Verdict::NeedsRepair) {
                quellor::repair::runRepairCommand(target.path, &store, lines);
            } else if (target.verdict == Verdict::NeedsDonor) {
                std::vector<std::string> candidates;
                for (const std::string& donor : pool) {
                    if (donor != target.path) candidates.push_back(donor);
                }
                if (candidates.empty()) {
                    result = "Not fixed: no healthy clip to take a header from";
                    ran = false;
                } else {
                    quellor::rescue::runRescueCommand(target.path, candidates, &store, lines, lines);
                }
            } else {
                result = target.verdict == Verdict::Healthy ? "Nothing to fix" : "Cannot be helped";
                ran = false;
            }
            access.unlock();
            quellor::card::ClipResult after = ran ? readAgain(target.path) : quellor::card::ClipResult{};
            if (ran) {
                const unsigned long code = quellor::ui::lastErrorCode(lines.lines);
                if (work == Work::Fix) {
                    if (after.verdict == Verdict::Healthy) result = "Fixed";
                    else if (code != 0) result = "Not fixed: " + quellor::ui::systemReason(code);
                    else result = std::string("Not fixed: ") + quellor::card::describe(after.reason).words;
                } else if (result != "Undone" && code != 0) {
                    result += ": " + quellor::ui::systemReason(code);
                }
            }
            ++done;
            postTo(alive, [this, generation, target, ran, after, result] {
                if (generation != generation_ || static_cast<std::size_t>(target.row) >= rows_.size()) return;
                ClipRow& row = rows_[static_cast<std::size_t>(target.row)];
                // A clip that cannot even be opened now (another program holds it) keeps
                // what was read of it before.
                const bool unopened = after.verdict == Verdict::CannotHelp && after.reason == quellor::card::Reason::CannotOpen;
                if (ran && !unopened) {
                    // The donor the card chose stays named: a clip read alone has no
                    // healthy neighbours to rank.
                    const quellor::card::ClipResult before = row.clip;
                    row.clip = after;
                    if (before.donorStatus == quellor::card::DonorStatus::Chosen &&
                        (after.verdict == Verdict::NeedsDonor || after.verdict == Verdict::Healthy)) {
                        row.clip.donorStatus = before.donorStatus;
                        row.clip.donor = before.donor;
                        row.clip.donorFit = before.donorFit;
                    }
                }
                row.result = result;
                showRow(target.row);
                if (!ClipList->Selected().empty() && ClipList->Selected().front() == target.row) requestMap();
            });
        }
        postTo(alive, [this, generation, work, done, total = targets.size(), stopped = stop.load()] {
            if (generation == generation_) finishWork(work, done, total, stopped);
        });
    });
}

void TRescueForm::finishWork(Work work, std::size_t done, std::size_t total, bool stopped) {
    setBusy(false);
    Progress->SetPosition(stopped ? Progress->Position() : 1000);
    ProgressLabel->SetCaption(std::to_string(done) + " of " + counted(total, "clip", "clips"));
    std::size_t fixed = 0;
    for (const ClipRow& row : rows_) fixed += row.result == "Fixed" ? 1 : 0;
    std::string summary = work == Work::Fix ? "Fixed " + std::to_string(fixed) + " of the " + counted(rows_.size(), "clip", "clips")
                                            : "Undid " + std::to_string(done) + " of " + counted(total, "clip", "clips");
    if (stopped) summary = "Stopped. " + summary;
    StatusBar->SetSimpleText(summary + "; the log below shows every change.");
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
        const bool needs = v == Verdict::NeedsRepair || v == Verdict::NeedsDonor;
        anyNeeds |= needs;
        if (needs && std::find(selected.begin(), selected.end(), static_cast<int>(i)) != selected.end()) selectedNeeds = true;
    }
    OpenFolderButton->SetEnabled(!busy_);
    ReadButton->SetEnabled(!busy_);
    DonorsButton->SetEnabled(!busy_);
    SubfoldersCheck->SetEnabled(!busy_);
    FixButton->SetEnabled(!busy_ && selectedNeeds);
    FixAllButton->SetEnabled(!busy_ && anyNeeds);
    UndoButton->SetEnabled(!busy_ && !selected.empty());
    CancelButton->SetEnabled(busy_);
}
