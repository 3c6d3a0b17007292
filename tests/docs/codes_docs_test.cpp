// The codes tables in docs/codes.md and the manual page are the rows of the code, whole:
// every code, its verdict or severity, its sentence, in the rows' order. A failure
// prints the table as it must stand.
#include <gtest/gtest.h>

#include <string>

#include "engine/avi/diagnosis.h"
#include "engine/avi/problem_codes.h"
#include "engine/donor/finding_codes.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

std::string fileText(const std::string& relative) {
    const test::Bytes bytes = test::readAll(std::string(QUELLOR_SOURCE_DIR) + "/" + relative);
    return std::string(bytes.begin(), bytes.end());
}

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
    };
    for (const auto& c : cases) {
        EXPECT_NE(fileText(c.file).find(c.table), std::string::npos)
            << c.file << " must hold the " << c.what << " as the rows give them:\n"
            << c.table;
    }
}

}  // namespace
}  // namespace quellor
