#include "engine/undo/copy_undo.h"

namespace quellor {

bool CopyUndo::beforeWrite(const std::string& targetPath, HANDLE target, std::span<const std::uint8_t> header) {
    journal_.reset();
    if (header.empty()) return true;  // nothing will change
    ChangePlan plan;
    plan.writes.push_back({0, ByteVector(header.begin(), header.end()), "header", "", "", {}});
    auto journal = std::make_unique<ChangeJournal>(files_, store_);
    std::string problem;
    if (!journal->prepare(target, plan, problem)) {
        notes_.append("no undo record for \"" + targetPath + "\": " + problem +
                      (recordRequired_ ? "; nothing is written without one" : "; the copy goes on without one"));
        return !recordRequired_;
    }
    journal_ = std::move(journal);
    return true;
}

void CopyUndo::afterWrite(const std::string& targetPath, Outcome outcome) {
    if (!journal_) return;
    std::string problem;
    switch (outcome) {
        case Outcome::Copied:
            if (!journal_->complete(targetPath, problem)) {
                notes_.append("the undo record " + journal_->recordPath() + " stays marked unfinished (" + problem +
                              "); undo still puts the bytes back");
            }
            break;
        case Outcome::PutBack:
            if (!journal_->discard(targetPath, problem)) {
                notes_.append("the undo record of \"" + targetPath + "\" could not be taken back (" + problem +
                              "); undo finds the file as before");
            }
            break;
        case Outcome::Torn:
            notes_.append("the undo record " + journal_->recordPath() + " is kept: quellor-cli undo \"" + targetPath +
                          "\" puts the bytes back");
            break;
    }
    journal_.reset();
}

}  // namespace quellor
