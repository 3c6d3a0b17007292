// The diagnosis of a read file: problems with stable codes, and a verdict.
#ifndef QUELLOR_ENGINE_AVI_DIAGNOSIS_H
#define QUELLOR_ENGINE_AVI_DIAGNOSIS_H

#include <string>

#include "engine/avi/avi_model.h"

namespace quellor::avi {

// Problems that leave the clip itself whole (bytes after its end), those whose row
// implies no more than Healthy: they are reported, and a file with no other is healthy.
bool leavesClipWhole(ProblemCode code);

// At most this many problems of one code are listed; the last says how many more.
inline constexpr std::size_t kMaxProblemsPerCode = 8;

// Fills file.problems and file.verdict from the rest of the model.
void diagnose(AviFile& file);

// "healthy", "transplant", "repair", "unreadable".
const char* verdictCode(Verdict verdict);
// What the user should do, as a sentence. `file` stands where the command to run names
// the file: "FILE" in a document for scripts, the user's own path (as their shell takes
// it) in a report for a person.
std::string verdictMessage(Verdict verdict, const std::string& file = "FILE");

}  // namespace quellor::avi

#endif
