#include "engine/donor/donor_report.h"

#include "engine/avi/avi_reader.h"
#include "engine/donor/donor_groups.h"
#include "engine/header_commands.h"
#include "engine/json/json_writer.h"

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

namespace {

// The candidate's header, and its first header-length bytes when asked for, in one open.
Candidate readCandidate(const std::string& path, FileApi& files, bool keepHeaderBytes) {
    Candidate candidate{path, {}, {}, {}};
    avi::FileSource source(path, files);
    if (!source.isOpen()) {
        candidate.header = avi::inspectHeader(path, files);  // says why it cannot be opened
        return candidate;
    }
    candidate.header = avi::readAviHeader(source, path);
    const std::int32_t length = candidate.header.headerLength;
    if (keepHeaderBytes && length > 0 && length <= kMaxHeaderLength) {
        candidate.headerBytes.resize(static_cast<std::size_t>(length));
        std::uint32_t got = 0;
        if (!source.read(0, candidate.headerBytes.data(), static_cast<std::uint32_t>(length), got) ||
            got != static_cast<std::uint32_t>(length)) {
            candidate.headerBytes.clear();
        }
    }
    source.close();
    return candidate;
}

}  // namespace

std::vector<Candidate> rankDonors(const TargetProfile& target, std::span<const std::string> paths, FileApi& files,
                                  bool keepHeaderBytes) {
    std::vector<Candidate> candidates;
    std::vector<FitResult> results;
    for (const std::string& path : paths) {
        Candidate candidate = readCandidate(path, files, keepHeaderBytes);
        candidate.result = checkFit(candidate.header, target);
        results.push_back(candidate.result);
        candidates.push_back(std::move(candidate));
    }
    std::vector<Candidate> ranked;
    for (std::size_t i : rankCandidates(results)) ranked.push_back(std::move(candidates[i]));
    return ranked;
}

DonorPool::DonorPool(std::vector<std::string> paths, FileApi& files) : paths_(std::move(paths)), files_(files) {}

DonorPool::~DonorPool() = default;

void DonorPool::readAll() {
    if (read_) return;
    read_ = true;
    groups_ = std::make_unique<DonorGroups>();
    for (const std::string& path : paths_) {
        Candidate candidate = readCandidate(path, files_, /*keepHeaderBytes=*/true);
        headerBytes_.push_back(std::move(candidate.headerBytes));
        groups_->add(std::move(candidate.header));
    }
}

Ranking DonorPool::rank(const TargetProfile& target, const std::function<bool(std::size_t)>& excluded) {
    readAll();
    Ranking ranking;
    for (std::size_t d = 0; d < paths_.size(); ++d) ranking.checked += !excluded || !excluded(d);
    std::optional<DonorGroups::Best> best = groups_->best(target, excluded);
    if (!best) return ranking;
    const auto candidate = [this](std::size_t d, FitResult result) {
        return Candidate{paths_[d], groups_->header(d), std::move(result), headerBytes_[d]};
    };
    if (fits(best->result.fit)) {
        ranking.ranked.push_back(candidate(best->donor, std::move(best->result)));
        return ranking;
    }
    // None fits: every candidate's line is shown, so every one is checked.
    std::vector<std::size_t> kept;
    std::vector<FitResult> results;
    for (std::size_t d = 0; d < paths_.size(); ++d) {
        if (excluded && excluded(d)) continue;
        kept.push_back(d);
        results.push_back(checkFit(groups_->header(d), target));
    }
    for (std::size_t i : rankCandidates(results)) ranking.ranked.push_back(candidate(kept[i], std::move(results[i])));
    return ranking;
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
    std::string out;
    json::JsonWriter j(out);
    j.beginObject();
    j.key("format_version");
    j.number(kRankingFormatVersion);
    j.name("target", target.file.path);
    j.key("decided");
    j.boolean(target.recognised);
    j.key("code");
    if (target.recognised) j.null();
    else j.string(codeText(target.code));
    j.key("message");
    if (target.recognised) j.null();
    else j.string(target.message);
    j.key("candidates");
    j.beginArray();
    for (const Candidate& c : ranked) {
        j.beginObject();
        j.name("path", c.path);
        j.key("fit");
        j.string(fitCode(c.result.fit));
        j.key("header_length");
        if (c.header.hasLeadingFields) j.number(c.header.headerLength);
        else j.null();
        j.key("findings");
        j.beginArray();
        for (const Finding& f : c.result.findings) {
            j.beginObject(json::JsonWriter::Layout::OneLine);
            j.key("code");
            j.string(codeText(f.code));
            j.key("severity");
            j.string(severityCode(f.severity()));
            j.key("message");
            j.string(f.message);
            j.endObject();
        }
        j.endArray();
        j.endObject();
    }
    j.endArray();
    j.endObject();
    out += '\n';
    return out;
}

}  // namespace quellor::donor
