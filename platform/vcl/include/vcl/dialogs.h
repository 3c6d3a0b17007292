// The file and folder choosers.
#ifndef QUELLOR_VCL_DIALOGS_H
#define QUELLOR_VCL_DIALOGS_H

#include <utility>
#include <vector>

#include <vcl/classes.h>
#include <vcl/system.h>

namespace vcl {

enum TOpenOption {
    ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
    ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
    ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
    ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = Set<TOpenOption>;

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner);
    String ClassName() const override { return "TOpenDialog"; }
    bool ReadProperty(PropertyReader& property) override;

    // Shows the chooser; true when the user confirmed a file, whose full path is then
    // FileName. On cancel FileName keeps its value.
    bool Execute();

    const String& FileName() const { return fileName_; }
    void SetFileName(const String& v) { fileName_ = v; }
    const String& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const String& v) { defaultExt_ = v; }
    // "Description|pattern|Description|pattern"; patterns may list several, split by ";".
    const String& Filter() const { return filter_; }
    void SetFilter(const String& v) { filter_ = v; }
    // 1-based.
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const String& Title() const { return title_; }
    void SetTitle(const String& v) { title_ = v; }
    const String& InitialDir() const { return initialDir_; }
    void SetInitialDir(const String& v) { initialDir_ = v; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions v) { options_ = v; }

    // The (description, pattern) pairs of Filter, in order.
    std::vector<std::pair<String, String>> FilterEntries() const;

private:
    String fileName_;
    String defaultExt_;
    String filter_;
    int filterIndex_ = 1;
    String title_;
    String initialDir_;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
};

// The platform's folder chooser, owned by `owner` (may be null), starting in
// `directory` when it names one: true when the user confirmed a folder, whose full path
// is then in `directory`; on cancel `directory` keeps its value. Throws Exception when
// the chooser fails.
bool SelectDirectory(const String& caption, TComponent* owner, String& directory);

}  // namespace vcl

#endif
