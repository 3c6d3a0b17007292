// Quellor Rescue: a folder of clips in, a list out, each clip as the card reader sorts
// it; the selected clip's map and report; Fix, Fix all and Undo with the undo records
// quellor-cli keeps. Its controls come from rescue_form.dfm; reading and fixing run on a
// thread of their own, so the window answers all the while.
#ifndef QUELLOR_UI_RESCUE_FORM_H
#define QUELLOR_UI_RESCUE_FORM_H

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <vcl.h>

#include "engine/card/card.h"
#include "engine/undo/undo_store.h"
#include "ui/background_job.h"
#include "ui/clip_map.h"
#include "ui/clip_rows.h"
#include "ui/rescue_settings.h"
#include "ui/rescue_work.h"

class TRescueForm : public vcl::TForm {
public:  // published: bound by name from the form description (see rescue_form.cpp)
    vcl::TButton* OpenFolderButton = nullptr;
    vcl::TEdit* FolderEdit = nullptr;
    vcl::TButton* ReadButton = nullptr;
    vcl::TCheckBox* SubfoldersCheck = nullptr;
    vcl::TButton* DonorsButton = nullptr;
    vcl::TLabel* DonorsLabel = nullptr;
    vcl::TCheckBox* FromDataCheck = nullptr;
    vcl::TCheckBox* CutDamagedCheck = nullptr;
    vcl::TLabel* FpsLabel = nullptr;
    vcl::TEdit* FpsEdit = nullptr;
    vcl::TLabel* AudioLabel = nullptr;
    vcl::TEdit* AudioEdit = nullptr;
    vcl::TListView* ClipList = nullptr;
    vcl::TPaintBox* MapBox = nullptr;
    vcl::TMemo* ReportMemo = nullptr;
    vcl::TButton* FixButton = nullptr;
    vcl::TButton* FixAllButton = nullptr;
    vcl::TButton* UndoButton = nullptr;
    vcl::TProgressBar* Progress = nullptr;
    vcl::TLabel* ProgressLabel = nullptr;
    vcl::TButton* CancelButton = nullptr;
    vcl::TMemo* LogMemo = nullptr;
    vcl::TStatusBar* StatusBar = nullptr;
    void OpenFolderButtonClick(vcl::TObject* Sender);
    void ReadButtonClick(vcl::TObject* Sender);
    void SubfoldersCheckClick(vcl::TObject* Sender);
    void DonorsButtonClick(vcl::TObject* Sender);
    void CutDamagedCheckClick(vcl::TObject* Sender);
    void ClipListSelectItem(vcl::TObject* Sender);
    void MapBoxPaint(vcl::TObject* Sender);
    void FixButtonClick(vcl::TObject* Sender);
    void FixAllButtonClick(vcl::TObject* Sender);
    void UndoButtonClick(vcl::TObject* Sender);
    void CancelButtonClick(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender);

public:
    explicit TRescueForm(vcl::TComponent* Owner);
    ~TRescueForm() override;

    // Where undo records are kept (quellor-cli's store), or why there is none: then
    // nothing is fixed.
    void UseUndoStore(std::optional<quellor::UndoStore> store, const std::string& problem);
    // Restores what the window remembered at `path`, and remembers there when it closes.
    void UseSettings(const std::string& path);

    // Reads the clips of these folders and files (the command line's, a drop's).
    void OpenPaths(const std::vector<std::string>& paths);

    // True while clips are read, fixed or undone.
    bool Busy() const { return busy_; }
    // The rows as the list holds them.
    const std::vector<quellor::ui::ClipRow>& Rows() const { return rows_; }
    // The map of the selected clip, once read; pending while it is read.
    const quellor::ui::ClipMap& Map() const { return map_; }
    bool MapPending() const { return mapShown_ != mapGeneration_; }

private:
    struct Target {
        int row;
        std::string path;
        quellor::card::Verdict verdict;
    };
    enum class Work { Fix, Undo };

    void startReading(std::vector<std::string> inputs);
    void startWork(Work work, std::vector<Target> targets);
    // Runs `call` on the window's thread while this form is there.
    void post(std::function<void()> call);
    void addRow(const quellor::card::ClipResult& clip);
    void showRow(int index);
    void showProgress(const quellor::card::Progress& progress);
    void finishReading(const quellor::card::CardReport& report);
    void finishWork(Work work, std::size_t reached, std::size_t succeeded, std::size_t total, bool stopped);
    void offerFromData(const quellor::donor::DataGuess& guess);
    void requestMap();
    void updateButtons();
    void setBusy(bool busy);
    std::vector<Target> targetsOf(const std::vector<int>& rows) const;
    void saveSettings();
    void shareHeight();

    std::vector<quellor::ui::ClipRow> rows_;
    std::vector<std::string> inputs_;
    std::vector<std::string> donorPool_;
    std::string donorsFolder_;
    std::optional<quellor::UndoStore> undoStore_;
    std::string undoProblem_;
    std::string settingsPath_;
    quellor::ui::RescueSettings saved_;  // as last written
    // The list, the map and the report pane as the description places them.
    std::optional<std::array<vcl::TBounds, 3>> designedSplit_;
    quellor::ui::ClipMap map_;
    std::string mapPath_;
    // What the window last put in the frame rate and audio fields from a clip's data: a
    // field still showing it was not typed in, and each clip then takes its own.
    std::string offeredFps_, offeredAudio_;
    bool busy_ = false;
    unsigned generation_ = 0;     // of the list: a new reading drops what an older one posts
    unsigned mapGeneration_ = 0;  // of the map: only the latest selection's is shown
    unsigned mapShown_ = 0;
    // Held while a command changes a clip and while the map reads one, so that a map read
    // never keeps a change from opening its file exclusively.
    std::mutex fileAccess_;
    // Posted calls hold a weak reference: once the form is gone they do nothing.
    std::shared_ptr<TRescueForm*> alive_;
    quellor::ui::BackgroundJob job_;
    std::unique_ptr<quellor::ui::LatestOnly> mapReader_;
};

extern TRescueForm* RescueForm;

#endif
