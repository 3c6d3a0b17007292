#include "engine/donor/donor_report.h"

#include "engine/avi/avi_reader.h"
#include "engine/avi/structure_report.h"

namespace quellor::donor {

namespace {

const char* severityCode(Severity severity) {
    switch (severity) {
    case Severity::Warning: return "warning";
    case Severity::Misfit: return "misfit";
    case Severity::Undecided: break;
    }
    return "undecided";
}

}  // namespace

std::vector<Candidate> rankDonors(const TargetProfile& target, std::span<const std::string> paths) {
    std::vector<Candidate> candidates;
    std::vector<FitResult> results;
    for (const std::string& path : paths) {
        Candidate candidate{path, avi::inspectHeader(path), {}};
        candidate.result = checkFit(candidate.header, target);
        results.push_back(candidate.result);
        candidates.push_back(std::move(candidate));
    }
    std::vector<Candidate> ranked;
    for (std::size_t i : rankCandidates(results)) ranked.push_back(std::move(candidates[i]));
    return ranked;
}

std::string candidateLine(const Candidate& candidate) {
    std::string line = candidate.path + ": " + fitText(candidate.result.fit);
    const bool misfit = candidate.result.fit == Fit::DoesNotFit;
    bool first = true;
    for (const Finding& finding : candidate.result.findings) {
        if (misfit && finding.severity() != Severity::Misfit) continue;
        line += first ? ": " : " ";
        line += finding.message;
        first = false;
    }
    return line;
}

std::string rankingJson(const TargetProfile& target, std::span<const Candidate> ranked) {
    using avi::jsonString;
    std::string out = "{\n  \"target\": " + jsonString(target.file.path) + ",\n  \"decided\": ";
    out += target.recognised ? "true" : "false";
    out += ",\n  \"code\": " + (target.recognised ? std::string("null") : jsonString(codeText(target.code)));
    out += ",\n  \"message\": " + (target.recognised ? std::string("null") : jsonString(target.message));
    out += ",\n  \"candidates\": [";
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const Candidate& c = ranked[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n      \"path\": " + jsonString(c.path);
        out += ",\n      \"fit\": " + jsonString(fitCode(c.result.fit));
        out += ",\n      \"header_length\": ";
        out += c.header.hasLeadingFields ? std::to_string(c.header.headerLength) : std::string("null");
        out += ",\n      \"findings\": [";
        for (std::size_t k = 0; k < c.result.findings.size(); ++k) {
            const Finding& f = c.result.findings[k];
            out += k == 0 ? "\n" : ",\n";
            out += "        {\"code\": " + jsonString(codeText(f.code)) + ", \"severity\": " +
                   jsonString(severityCode(f.severity())) + ", \"message\": " + jsonString(f.message) + "}";
        }
        out += c.result.findings.empty() ? "]" : "\n      ]";
        out += "\n    }";
    }
    out += ranked.empty() ? "]" : "\n  ]";
    out += "\n}\n";
    return out;
}

}  // namespace quellor::donor
