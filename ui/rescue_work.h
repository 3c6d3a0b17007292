// What Fix and Undo do to one clip of the rescue window, on its worker thread: the same
// engine commands quellor-cli runs (repair, rescue with a donor, rescue from the data
// alone, undo), their lines logged as they come, and for a clip nothing is run on, the
// reason and what would help, as lines of the same log. The window only shows the
// outcome.
#ifndef QUELLOR_UI_RESCUE_WORK_H
#define QUELLOR_UI_RESCUE_WORK_H

#include <optional>
#include <string>
#include <vector>

#include "engine/activity_log.h"
#include "engine/card/card.h"
#include "engine/donor/data_guess.h"
#include "engine/undo/undo_store.h"

namespace quellor::ui {

// How a clip with no donor that fits is fixed: left alone (with the reason and a hint),
// or its header built from its own data with the frame rate and PCM format given (each
// none: as the clip's own data suggests).
struct FixChoice {
    bool fromData = false;
    // A clip that needs a repair or nothing is repaired with its damaged frames cut, as
    // quellor-cli repair --cut-damaged does.
    bool cutDamaged = false;
    std::optional<double> fps;
    std::optional<donor::PcmFormat> pcm;
};

// The fields as typed: empty is none; otherwise what --fps and --audio take. False with
// `problem` set (a sentence) when either cannot be read.
bool readFixChoice(bool fromData, const std::string& fps, const std::string& audio, FixChoice& choice,
                   std::string& problem);

struct ClipWork {
    std::string path;
    card::ClipResult clip;                // as the list shows it
    std::vector<std::string> donorPool;   // the card's donors
};

struct WorkOutcome {
    enum class Kind { Fixed, NotFixed, Undone, NotUndone, Untouched };
    Kind kind = Kind::Untouched;
    std::string result;                       // the list's Result cell
    std::optional<card::ClipResult> after;    // the clip read again, where a command ran
    bool undoable = false;                    // an undo record is there for it now
};

// A clip needing a donor with none that fits: its own data examined for what a header
// built from it would need.
bool needsHeaderFromData(const card::ClipResult& clip);
donor::DataGuess guessFor(const std::string& path);

WorkOutcome fixClip(const ClipWork& work, const FixChoice& choice, const UndoStore& store, ActivityLog& log);
WorkOutcome undoClip(const std::string& path, const UndoStore& store, ActivityLog& log);

// Whether the store holds a record for the file as it now is (read only).
bool hasUndoRecord(const std::string& path, const UndoStore& store);

}  // namespace quellor::ui

#endif
