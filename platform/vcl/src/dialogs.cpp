#include <vcl.h>

#include "platform/vcl/src/backend.h"
#include "platform/vcl/src/form_loader.h"
#include "platform/vcl/src/testing.h"

namespace vcl {
namespace {

testing::OpenDialogAnswer& answerForTesting() {
    static testing::OpenDialogAnswer answer;
    return answer;
}

testing::SelectDirectoryAnswer& folderAnswerForTesting() {
    static testing::SelectDirectoryAnswer answer;
    return answer;
}

void* ownerHandle(TComponent* component) {
    for (TComponent* c = component; c != nullptr; c = c->Owner()) {
        if (auto* form = dynamic_cast<TForm*>(c)) return form->Handle();
    }
    return nullptr;
}

}  // namespace

void testing::SetOpenDialogAnswer(OpenDialogAnswer answer) {
    answerForTesting() = std::move(answer);
}

void testing::SetSelectDirectoryAnswer(SelectDirectoryAnswer answer) {
    folderAnswerForTesting() = std::move(answer);
}

bool SelectDirectory(const String& caption, TComponent* owner, String& directory) {
    if (folderAnswerForTesting()) {
        String chosen = directory;
        if (!folderAnswerForTesting()(caption, chosen)) return false;
        directory = chosen;
        return true;
    }
    backend::OpenDialogAnswer answer = backend::runFolderDialog({ownerHandle(owner), caption, directory});
    if (answer.outcome == backend::OpenDialogAnswer::Outcome::Failed) {
        throw Exception("The folder chooser failed: " + answer.problem);
    }
    if (answer.outcome != backend::OpenDialogAnswer::Outcome::Confirmed) return false;
    directory = std::move(answer.fileName);
    return true;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::ReadProperty(PropertyReader& p) {
    const String& name = p.Name();
    if (name == "DefaultExt") SetDefaultExt(p.Text());
    else if (name == "Filter") SetFilter(p.Text());
    else if (name == "FilterIndex") SetFilterIndex(p.Integer());
    else if (name == "Title") SetTitle(p.Text());
    else if (name == "InitialDir") SetInitialDir(p.Text());
    else if (name == "FileName") SetFileName(p.Text());
    else if (name == "Options")
        SetOptions(p.SetOf<TOpenOption>({
            {"ofReadOnly", ofReadOnly}, {"ofOverwritePrompt", ofOverwritePrompt},
            {"ofHideReadOnly", ofHideReadOnly}, {"ofNoChangeDir", ofNoChangeDir},
            {"ofShowHelp", ofShowHelp}, {"ofNoValidate", ofNoValidate},
            {"ofAllowMultiSelect", ofAllowMultiSelect}, {"ofExtensionDifferent", ofExtensionDifferent},
            {"ofPathMustExist", ofPathMustExist}, {"ofFileMustExist", ofFileMustExist},
            {"ofCreatePrompt", ofCreatePrompt}, {"ofShareAware", ofShareAware},
            {"ofNoReadOnlyReturn", ofNoReadOnlyReturn}, {"ofNoTestFileCreate", ofNoTestFileCreate},
            {"ofNoNetworkButton", ofNoNetworkButton}, {"ofNoLongNames", ofNoLongNames},
            {"ofOldStyleDialog", ofOldStyleDialog}, {"ofNoDereferenceLinks", ofNoDereferenceLinks},
            {"ofEnableIncludeNotify", ofEnableIncludeNotify}, {"ofEnableSizing", ofEnableSizing}}));
    else return TComponent::ReadProperty(p);
    return true;
}

std::vector<std::pair<String, String>> TOpenDialog::FilterEntries() const {
    std::vector<String> parts;
    std::size_t start = 0;
    while (start <= filter_.size() && !filter_.empty()) {
        const std::size_t bar = filter_.find('|', start);
        parts.push_back(filter_.substr(start, bar == String::npos ? String::npos : bar - start));
        if (bar == String::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<String, String>> entries;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) entries.emplace_back(parts[i], parts[i + 1]);
    return entries;
}

bool TOpenDialog::Execute() {
    String chosen;
    bool confirmed = false;
    if (answerForTesting()) {
        confirmed = answerForTesting()(*this, chosen);
    } else {
        backend::OpenDialogRequest request;
        request.owner = ownerHandle(Owner());
        request.title = title_;
        request.initialDir = initialDir_;
        request.fileName = fileName_;
        request.defaultExt = defaultExt_;
        request.filters = FilterEntries();
        request.filterIndex = filterIndex_;
        request.fileMustExist = options_.Contains(ofFileMustExist);
        backend::OpenDialogAnswer answer = backend::runOpenDialog(request);
        if (answer.outcome == backend::OpenDialogAnswer::Outcome::Failed) {
            throw Exception("The file chooser failed: " + answer.problem);
        }
        confirmed = answer.outcome == backend::OpenDialogAnswer::Outcome::Confirmed;
        chosen = std::move(answer.fileName);
    }
    if (confirmed) fileName_ = chosen;
    return confirmed;
}

}  // namespace vcl
