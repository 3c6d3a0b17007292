// What a card's scan and rescue say of each clip: one row each, and everything else
// about a code is read from its row.
//
// Adding a reason:
//  1. Add its row below, among its verdict's: enumerator, the verdict it explains, text
//     code (it goes into users' scripts: never rename one), its few words.
//  2. Make the scan give it (engine/card/card.cpp): a NeedsRepair reason comes from the
//     structure reader's problems through kRepairSigns there.
//  3. Build: a switch over these enums has no default, so the compiler names every place
//     that must say what to do with it.
//  4. Give a clip that shows it a row in tests/card/card_test.cpp.
//  5. Run docs_tests: it shows the tables for docs/codes.md and the manual page.
#ifndef QUELLOR_ENGINE_CARD_CARD_CODES_H
#define QUELLOR_ENGINE_CARD_CARD_CODES_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

namespace quellor::card {

// ROW(enumerator, text code, words)
#define QUELLOR_CARD_VERDICT_ROWS(ROW)                                                      \
    ROW(Healthy, "healthy", "healthy")                /* its header agrees with its data */ \
    ROW(NeedsRepair, "needs_repair", "needs repair")  /* its own header fits, wrong in lengths or indexes */ \
    ROW(NeedsDonor, "needs_donor", "needs a donor")   /* its header is gone or describes other data */ \
    ROW(CannotHelp, "cannot_help", "cannot be helped")  /* unreadable, or no recognisable data */

// ROW(enumerator, verdict, text code, words)
#define QUELLOR_CARD_REASON_ROWS(ROW)                                                                           \
    ROW(Agrees, Healthy, "agrees", "the header agrees with the data")                                           \
    ROW(CutShort, NeedsRepair, "cut_short", "cut short: the last chunk runs past the end")                      \
    ROW(IndexMissing, NeedsRepair, "index_missing", "no index: the recording was not closed")                   \
    ROW(LengthsWrong, NeedsRepair, "lengths_wrong", "the header's frame counts differ from the data")           \
    ROW(SizesWrong, NeedsRepair, "sizes_wrong", "RIFF or movi sizes differ from the data")                      \
    ROW(IndexWrong, NeedsRepair, "index_wrong", "the index lists too few or wrong chunks")                      \
    ROW(LayoutWrong, NeedsRepair, "layout_wrong", "the header does not meet the data where it should")          \
    ROW(DataDamaged, NeedsRepair, "data_damaged", "bytes among the data are not chunks")                        \
    ROW(OldTail, NeedsRepair, "old_tail", "an older recording's bytes after its end, into which readers stray")   \
    ROW(HeaderMissing, NeedsDonor, "header_missing", "no header at the start: zeroed or overwritten")           \
    ROW(HeaderDamaged, NeedsDonor, "header_damaged", "the header's main or stream headers are broken")          \
    ROW(HeaderMisfit, NeedsDonor, "header_misfit", "the header describes other data")                           \
    ROW(CannotOpen, CannotHelp, "cannot_open", "cannot be opened")                                              \
    ROW(ReadFailed, CannotHelp, "read_failed", "a read failed part way")                                        \
    ROW(NotAvi, CannotHelp, "not_avi", "not AVI data")                                                          \
    ROW(NoStreamData, CannotHelp, "no_stream_data", "no data chunks of any stream")

// ROW(enumerator, text code, words)
#define QUELLOR_CARD_DONOR_ROWS(ROW)                                                                    \
    ROW(NotNeeded, "not_needed", "no donor needed")                                                     \
    ROW(Pending, "pending", "the donors are checked once every clip is read")                          \
    ROW(Chosen, "chosen", "the donor that fits best")                                                   \
    ROW(NoneFits, "none_fits", "no donor fits")                                                         \
    ROW(NoCandidates, "no_candidates", "no healthy clip and no extra donor to check")

// ROW(enumerator, text code, words as the summary counts them)
#define QUELLOR_CARD_OUTCOME_ROWS(ROW)                                                                  \
    ROW(WasHealthy, "was_healthy", "were healthy")                                                      \
    ROW(Repaired, "repaired", "repaired")                                                                \
    ROW(Rescued, "rescued", "rescued with a donor")                                                     \
    ROW(NotHealed, "not_healed", "not healthy after their command")                                     \
    ROW(NoDonor, "no_donor", "left unchanged, no donor fits")                                           \
    ROW(Unfinished, "unfinished", "left alone, an earlier change of them never finished")              \
    ROW(CannotHelp, "cannot_help", "cannot be helped")                                                  \
    ROW(NotReached, "not_reached", "not reached")

#define QUELLOR_CARD_ENUMERATOR(name, ...) name,

// What a clip needs.
enum class Verdict : std::uint8_t { QUELLOR_CARD_VERDICT_ROWS(QUELLOR_CARD_ENUMERATOR) };
// Why, in a few words: the one telling thing found. Each verdict has its own reasons.
enum class Reason : std::uint8_t { QUELLOR_CARD_REASON_ROWS(QUELLOR_CARD_ENUMERATOR) };
// The donor of a clip that needs one.
enum class DonorStatus : std::uint8_t { QUELLOR_CARD_DONOR_ROWS(QUELLOR_CARD_ENUMERATOR) };
// What became of a clip in a rescue of the card.
enum class Outcome : std::uint8_t { QUELLOR_CARD_OUTCOME_ROWS(QUELLOR_CARD_ENUMERATOR) };

#undef QUELLOR_CARD_ENUMERATOR

struct VerdictRow {
    Verdict verdict;
    const char* code;   // stable, for scripts
    const char* words;  // for people
};
struct ReasonRow {
    Reason reason;
    Verdict verdict;    // the verdict it explains
    const char* code;
    const char* words;
};
struct DonorStatusRow {
    DonorStatus status;
    const char* code;
    const char* words;
};
struct OutcomeRow {
    Outcome outcome;
    const char* code;
    const char* words;
};

inline constexpr VerdictRow kVerdictRows[] = {
#define QUELLOR_CARD_ROW(name, code, words) {Verdict::name, code, words},
    QUELLOR_CARD_VERDICT_ROWS(QUELLOR_CARD_ROW)
#undef QUELLOR_CARD_ROW
};
inline constexpr ReasonRow kReasonRows[] = {
#define QUELLOR_CARD_ROW(name, verdict, code, words) {Reason::name, Verdict::verdict, code, words},
    QUELLOR_CARD_REASON_ROWS(QUELLOR_CARD_ROW)
#undef QUELLOR_CARD_ROW
};
inline constexpr DonorStatusRow kDonorStatusRows[] = {
#define QUELLOR_CARD_ROW(name, code, words) {DonorStatus::name, code, words},
    QUELLOR_CARD_DONOR_ROWS(QUELLOR_CARD_ROW)
#undef QUELLOR_CARD_ROW
};
inline constexpr OutcomeRow kOutcomeRows[] = {
#define QUELLOR_CARD_ROW(name, code, words) {Outcome::name, code, words},
    QUELLOR_CARD_OUTCOME_ROWS(QUELLOR_CARD_ROW)
#undef QUELLOR_CARD_ROW
};

constexpr std::span<const VerdictRow> verdictRows() { return kVerdictRows; }
constexpr std::span<const ReasonRow> reasonRows() { return kReasonRows; }
constexpr std::span<const DonorStatusRow> donorStatusRows() { return kDonorStatusRows; }
constexpr std::span<const OutcomeRow> outcomeRows() { return kOutcomeRows; }

constexpr const VerdictRow& describe(Verdict v) { return kVerdictRows[static_cast<std::size_t>(v)]; }
constexpr const ReasonRow& describe(Reason r) { return kReasonRows[static_cast<std::size_t>(r)]; }
constexpr const DonorStatusRow& describe(DonorStatus s) { return kDonorStatusRows[static_cast<std::size_t>(s)]; }
constexpr const OutcomeRow& describe(Outcome o) { return kOutcomeRows[static_cast<std::size_t>(o)]; }

}  // namespace quellor::card

#endif
