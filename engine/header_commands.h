#ifndef QUELLOR_ENGINE_HEADER_COMMANDS_H
#define QUELLOR_ENGINE_HEADER_COMMANDS_H

#include <cstdint>
#include <span>
#include <string>

#include "engine/activity_log.h"
#include "engine/files/file_api.h"
#include "engine/leading_block.h"

namespace quellor {

// The longest header a Copy transplants. Headers longer than the leading block are
// common (writers reserve index space inside the header list), so they are read from
// the source beyond the block, up to this bound.
inline constexpr std::int32_t kMaxHeaderLength = 1024 * 1024;

// The Read command: "Reading" line, then the summary or one failure line.
// Returns true when the summary was printed.
bool runReadCommand(const std::string& path, SummaryWording wording, ActivityLog& log,
                    FileApi& files = systemFileApi());

// Told of a Copy's write, to keep an undo record of it. It changes nothing of the
// Copy: its lines, its calls on the target (other than its own) and its result.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    // After both files are read, before the target's first byte changes; `target` is
    // the Copy's own handle, open with full access (its file pointer may be moved).
    // Returns false to stop the Copy there: nothing is written and it fails.
    virtual bool beforeWrite(const std::string& targetPath, HANDLE target, std::span<const std::uint8_t> header) = 0;
    enum class Outcome { Copied, PutBack, Torn };
    // After the target is closed: written and flushed, put back whole, or left torn.
    virtual void afterWrite(const std::string& targetPath, Outcome outcome) = 0;
};

// The Copy command: writes the source's first headerLength bytes over the start of the
// target, in place, logging every step. Returns true when it logged " O.K.".
bool runCopyCommand(const std::string& targetPath, const std::string& sourcePath, ActivityLog& log,
                    FileApi& files = systemFileApi(), CopyObserver* observer = nullptr);

}  // namespace quellor

#endif
