// The codes tables in docs/codes.md and the manual page are the rows of the code, whole:
// every code, its verdict or severity, its sentence, in the rows' order. A failure
// prints the table as it must stand.
#include <gtest/gtest.h>

#include <string>

#include "engine/avi/diagnosis.h"
#include "engine/avi/problem_codes.h"
#include "engine/card/card_codes.h"
#include "engine/donor/finding_codes.h"
#include "engine/frames/frame_codes.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

std::string fileText(const std::string& relative) { return test::readText(std::string(QUELLOR_SOURCE_DIR) + "/" + relative); }

const char* severityWord(donor::Severity severity) {
    switch (severity) {
    case donor::Severity::Misfit: return "misfit";
    case donor::Severity::Warning: return "warning";
    case donor::Severity::Undecided: return "decides nothing";
    }
    return "";
}

// scdoc takes _ and * as emphasis: a code is written with its underscores escaped.
std::string scdocCode(const char* code) {
    std::string text;
    for (const char* c = code; *c != '\0'; ++c) {
        if (*c == '_' || *c == '*') text += '\\';
        text += *c;
    }
    return text;
}

std::string problemsMarkdown() {
    std::string text = "| code | verdict | what was found |\n|---|---|---|\n";
    for (const avi::ProblemKind& kind : avi::kProblemKinds) {
        text += "| `" + std::string(kind.text) + "` | " + avi::verdictCode(kind.verdict) + " | " + kind.sentence + " |\n";
    }
    return text;
}

std::string findingsMarkdown() {
    std::string text = "| code | severity | weight | repair mends it | what was found |\n|---|---|---|---|---|\n";
    for (const donor::FindingKind& kind : donor::kFindingKinds) {
        text += "| `" + std::string(kind.text) + "` | " + severityWord(kind.severity) + " | " +
                std::to_string(kind.weight) + " | " + (kind.repairMends ? "yes" : "no") + " | " + kind.sentence + " |\n";
    }
    return text;
}

std::string problemsManual() {
    std::string text;
    for (const avi::ProblemKind& kind : avi::kProblemKinds) {
        text += "*" + scdocCode(kind.text) + "* (" + avi::verdictCode(kind.verdict) + ")\n\t" + kind.sentence + "\n\n";
    }
    return text;
}

std::string findingsManual() {
    std::string text;
    for (const donor::FindingKind& kind : donor::kFindingKinds) {
        text += "*" + scdocCode(kind.text) + "* (" + severityWord(kind.severity) + ")\n\t" + kind.sentence + "\n\n";
    }
    return text;
}

std::string frameDamageMarkdown() {
    std::string text = "| code | what was found |\n|---|---|\n";
    for (const frames::FrameDamageKind& kind : frames::kFrameDamageKinds) {
        text += "| `" + std::string(kind.text) + "` | " + kind.sentence + " |\n";
    }
    return text;
}

std::string frameDamageManual() {
    std::string text;
    for (const frames::FrameDamageKind& kind : frames::kFrameDamageKinds) {
        text += "*" + scdocCode(kind.text) + "*\n\t" + kind.sentence + "\n\n";
    }
    return text;
}

std::string frameDamageSchema() {
    std::string text = "\"enum\": [";
    for (std::size_t i = 0; i < frames::kFrameDamageCount; ++i) {
        text += (i == 0 ? "\"" : ", \"") + std::string(frames::kFrameDamageKinds[i].text) + "\"";
    }
    return text + "]";
}

std::string cardVerdictsMarkdown() {
    std::string text = "| verdict | reason | words |\n|---|---|---|\n";
    for (const card::VerdictRow& verdict : card::kVerdictRows) {
        for (const card::ReasonRow& reason : card::kReasonRows) {
            if (reason.verdict != verdict.verdict) continue;
            text += "| `" + std::string(verdict.code) + "` | `" + reason.code + "` | " + reason.words + " |\n";
        }
    }
    return text;
}

std::string cardOutcomesMarkdown() {
    std::string text = "| outcome | words |\n|---|---|\n";
    for (const card::OutcomeRow& row : card::kOutcomeRows) text += "| `" + std::string(row.code) + "` | " + row.words + " |\n";
    return text;
}

std::string cardVerdictsManual() {
    std::string text;
    for (const card::VerdictRow& verdict : card::kVerdictRows) {
        text += "*" + scdocCode(verdict.code) + "*\n\t" + verdict.words + "\n\n";
    }
    return text;
}

std::string cardReasonsManual() {
    std::string text;
    for (const card::ReasonRow& reason : card::kReasonRows) {
        text += "*" + scdocCode(reason.code) + "* (" + scdocCode(card::describe(reason.verdict).code) + ")\n\t" +
                reason.words + "\n\n";
    }
    return text;
}

std::string cardOutcomesManual() {
    std::string text;
    for (const card::OutcomeRow& row : card::kOutcomeRows) {
        text += "*" + scdocCode(row.code) + "*\n\t" + row.words + "\n\n";
    }
    return text;
}

// The rows' codes as the schema lists them, on one line.
template <typename Rows>
std::string schemaEnum(const Rows& rows) {
    std::string text = "\"enum\": [";
    for (std::size_t i = 0; i < std::size(rows); ++i) text += (i == 0 ? "\"" : ", \"") + std::string(rows[i].code) + "\"";
    return text + "]";
}

TEST(CodesDocsTest, TablesAreTheRowsWhole) {
    const struct {
        const char* file;
        const char* what;
        std::string table;
    } cases[] = {
        {"docs/codes.md", "problem codes", problemsMarkdown()},
        {"docs/codes.md", "fit codes", findingsMarkdown()},
        {"docs/man/quellor-cli.1.scd", "problem codes", problemsManual()},
        {"docs/man/quellor-cli.1.scd", "fit codes", findingsManual()},
        {"docs/codes.md", "frame damage codes", frameDamageMarkdown()},
        {"docs/man/quellor-cli.1.scd", "frame damage codes", frameDamageManual()},
        {"docs/codes.md", "card verdicts and reasons", cardVerdictsMarkdown()},
        {"docs/codes.md", "card outcomes", cardOutcomesMarkdown()},
        {"docs/man/quellor-cli.1.scd", "card verdicts", cardVerdictsManual()},
        {"docs/man/quellor-cli.1.scd", "card reasons", cardReasonsManual()},
        {"docs/man/quellor-cli.1.scd", "card outcomes", cardOutcomesManual()},
        {"docs/schema/inspect.schema.json", "frame damage codes", frameDamageSchema()},
        {"docs/schema/triage.schema.json", "verdict codes", schemaEnum(card::kVerdictRows)},
        {"docs/schema/triage.schema.json", "reason codes", schemaEnum(card::kReasonRows)},
        {"docs/schema/triage.schema.json", "donor states", schemaEnum(card::kDonorStatusRows)},
    };
    for (const auto& c : cases) {
        EXPECT_NE(fileText(c.file).find(c.table), std::string::npos)
            << c.file << " must hold the " << c.what << " as the rows give them:\n"
            << c.table;
    }
}

}  // namespace
}  // namespace quellor
