// How the rescue window writes a clip in its list: the name, size and durations as
// people read them, the verdict in its words, and the reason a command failed.
#ifndef QUELLOR_UI_CLIP_ROWS_H
#define QUELLOR_UI_CLIP_ROWS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/card/card.h"
#include "engine/donor/data_guess.h"

namespace quellor::ui {

// The list's columns, in order.
enum class Column { Name, Size, ByHeader, ByData, Verdict, Reason, Donor, Result, Count };

// 512 B, 12.1 KB, 8.4 MB, 1.20 GB: 1024-based, as file managers show sizes.
std::string sizeText(std::uint64_t bytes);
// 0:05.00, 12:03.48, 1:02:03.04; "-" when unknown.
std::string durationText(std::optional<std::uint64_t> micros);
// "Healthy", "Needs repair", "Needs a donor", "Cannot be helped".
const char* verdictText(card::Verdict verdict);

// A clip's name in the list: its path below the folder it was found in, or the file's
// own name when it was given alone.
std::string displayName(const std::string& path, const std::vector<std::string>& inputs);

// What a row shows: the clip as last read, and what the window did to it.
struct ClipRow {
    card::ClipResult clip;
    std::string name;
    std::string result;  // empty until fixed or undone
    bool undoable = false;  // an undo record of it was seen (read with its map, or after a change)
};
std::vector<std::string> rowCells(const ClipRow& row, const std::vector<std::string>& inputs);

// What a header built from the data would be given, as the window offers it: "frame
// rate 25, PCM audio 44100:1:16"; empty when it offers nothing.
std::string dataOfferText(const donor::DataGuess& guess);

// What the report pane says of a row before the clip's structure, whole where the list's
// columns may cut it: the verdict and reason, the donor, the result; for a clip no donor
// fits, what a header from its own data would take (`fromData`, when it was looked at).
// Ends with an empty line.
std::vector<std::string> rowReport(const ClipRow& row, const std::vector<std::string>& inputs,
                                   const donor::DataGuess* fromData);

// The system's own sentence for a Win32 error code (FormatMessage), without the line
// break it ends with: "The process cannot access the file because it is being used by
// another process."
std::string systemReason(unsigned long code);
// The last "code is N" in the lines a command logged, or 0.
unsigned long lastErrorCode(const std::vector<std::string>& lines);

}  // namespace quellor::ui

#endif
