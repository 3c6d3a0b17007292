#include "app/cli_table.h"

#include <algorithm>

#include "app/cli_commands.h"

namespace quellor::cli {

namespace {

const Option kNoUndo{"--no-undo", 0, nullptr, "change without an undo record, which is otherwise required"};
const Option kRecursive{"--recursive", 'r', nullptr, "take the .avi files of each folder's subfolders too"};
const Option kFollowLinks{"--follow-links", 0, nullptr, "follow links that lead out of a FOLDER (passed over and named otherwise)"};

const std::vector<Command>& table() {
    static const std::vector<Command> rows = {
        {"read", "FILE...", 1, "read needs at least one FILE",
         "print the header summary of each FILE as the window's Read does",
         {{"--source", 0, nullptr, "in the wording of the source row's Read"}},
         runRead},
        {"copy", "SOURCE TARGET...", 2, "copy needs a SOURCE and at least one TARGET",
         "write SOURCE's header over the start of each TARGET, in place,\n"
         "keeping an undo record of each (a warning on standard error if\n"
         "not); what does not fit is said on standard error",
         {{"--check", 0, nullptr, "refuse unless SOURCE is known to fit every TARGET"},
          {"--repair", 0, nullptr, "repair each TARGET in the same change (refused without a record)"},
          {"--no-undo", 0, nullptr, "keep no undo record"}},
         runCopy},
        {"inspect", "FILE...", 1, "inspect needs at least one FILE",
         "read each FILE's whole structure: its header against its data,\n"
         "the problems found and what to run",
         {{"--json", 0, nullptr, "one JSON document for scripts instead of the report"},
          {"--frames", 0, nullptr, "read every frame too, and list the damaged places inside them"}},
         runInspect},
        {"repair", "FILE...", 1, "repair needs at least one FILE",
         "make each FILE's header agree with its own data, in place,\n"
         "changing the fewest bytes, with an undo record; lists each\n"
         "change and the problems left",
         {kNoUndo,
          {"--cut-damaged", 0, nullptr, "also leave damaged frames out of what players show, as dropped frames"}},
         runRepair},
        {"find-donor", "TARGET CANDIDATE...", 2, "find-donor needs a TARGET and at least one CANDIDATE",
         "rank each CANDIDATE (a file, or a folder's .avi files) by how\n"
         "its header fits TARGET's data, best first",
         {kRecursive, {"--json", 0, nullptr, "one JSON document for scripts instead of the lines"}},
         runFindDonor},
        {"rescue", "TARGET --donors CANDIDATE...", 1, "rescue needs --donors and at least one CANDIDATE",
         "copy the best fitting CANDIDATE's header over TARGET's (none\n"
         "when its own fits), repair it and read it again, with one undo\n"
         "record; changes nothing when no CANDIDATE fits",
         {kRecursive, kNoUndo, {"--donors", 0, nullptr, "the candidates follow", true}},
         runRescue},
        {"rescue", "TARGET", 1, "rescue --no-donor needs one TARGET",
         "build TARGET's header from its data alone where no donor is at\n"
         "hand (the coding and picture size from its frames, the audio's\n"
         "format from its frames or --audio, the frame rate from the audio\n"
         "or --fps), repair it over that and read it again, with one undo\n"
         "record; changes nothing where the data does not say enough",
         {kNoUndo,
          {"--audio", 0, "RATE:CHANNELS:BITS", "the PCM audio's format (as 44100:2:16), which its data cannot say"},
          {"--fps", 0, "FPS", "the frame rate (as 25 or 30000/1001) where the audio cannot give it"}},
         runRescueNoDonor, "--no-donor"},
        {"rescue", "FOLDER|FILE... [--donors CANDIDATE...]", 1, "rescue --all needs at least one FOLDER or FILE",
         "read every clip of each FOLDER and FILE as triage does, then\n"
         "repair each clip that needs it and rescue each that needs a\n"
         "donor with the best fitting healthy clip (or CANDIDATE), each\n"
         "as repair and rescue do alone, with its own undo record",
         {kRecursive, kFollowLinks, kNoUndo, {"--donors", 0, nullptr, "more candidates follow", true}},
         runRescueAll, "--all"},
        {"triage", "FOLDER|FILE...", 1, "triage needs at least one FOLDER or FILE",
         "read every clip of each FOLDER and FILE and say what it needs:\n"
         "nothing, a repair, a donor's header (and which healthy clip\n"
         "would give it), or nothing can help",
         {kRecursive, kFollowLinks, {"--json", 0, nullptr, "one JSON document for scripts instead of the lines"},
          {"--frames", 0, nullptr, "read every frame of each clip too, and count the damaged ones"}},
         runTriage},
        {"undo", "FILE...", 1, "undo needs at least one FILE",
         "put back each FILE's bytes and length as they were before copy,\n"
         "repair or rescue changed them",
         {{"--force", 0, nullptr, "even when the file changed since"}},
         runUndo},
        {"undo", "FOLDER|FILE...", 1, "undo --all needs at least one FOLDER or FILE",
         "undo every clip of each FOLDER and FILE that has an undo\n"
         "record, as undo does",
         {kRecursive, kFollowLinks},
         runUndoAll, "--all"},
    };
    return rows;
}

}  // namespace

std::span<const Command> commandTable() { return table(); }

const Command* findCommand(const std::string& name) {
    const auto rows = commandTable();
    const auto found = std::find_if(rows.begin(), rows.end(), [&name](const Command& c) { return name == c.name; });
    return found == rows.end() ? nullptr : &*found;
}

const Command* findCommand(const std::string& name, std::span<const std::string> args) {
    const auto before = std::find(args.begin(), args.end(), std::string("--"));
    for (const Command& row : commandTable()) {
        if (name == row.name && row.form != nullptr && std::find(args.begin(), before, row.form) != before) return &row;
    }
    return findCommand(name);
}

std::string nearestName(const std::string& word, std::span<const std::string> names) {
    // Distance by single letters put in, left out, changed, or two neighbours swapped.
    const auto distance = [](const std::string& a, const std::string& b) {
        std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
                }
            }
        }
        return d[a.size()][b.size()];
    };
    // The name past its dashes: "--force" is no slip of "--source".
    const auto bare = [](const std::string& name) { return name.size() - std::min(name.find_first_not_of('-'), name.size()); };
    // A short word is too like too many others, and a long one is no slip.
    constexpr std::size_t kLongest = 64;
    if (bare(word) < 3 || word.size() > kLongest) return "";
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& name : names) {
        const std::size_t d = distance(word, name);
        // Two slips in a long name, one in a short one.
        if (d == 0 || d > (bare(name) >= 7 ? 2u : 1u)) continue;
        if (best.empty() || d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}

std::string commandLabel(const Command& command) {
    return command.form != nullptr ? std::string(command.name) + " " + command.form : command.name;
}

}  // namespace quellor::cli
