// How fit checks are shown: one line per candidate for people, one JSON document for
// scripts.
#ifndef QUELLOR_ENGINE_DONOR_DONOR_REPORT_H
#define QUELLOR_ENGINE_DONOR_DONOR_REPORT_H

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/donor/fit_check.h"

namespace quellor::donor {

class DonorGroups;

struct Candidate {
    std::string path;
    avi::AviFile header;  // as avi::readAviHeader reads it
    FitResult result;
    // Its first header-length bytes (what a Copy writes), read in the same open as the
    // header, when asked for: a copy then writes these bytes or none.
    std::vector<std::uint8_t> headerBytes;
};

// Each path's header (the first few KiB of it) checked against the target, best first
// as rankCandidates orders them. The target must be recognised.
std::vector<Candidate> rankDonors(const TargetProfile& target, std::span<const std::string> paths,
                                  FileApi& files = systemFileApi(), bool keepHeaderBytes = false);

// Candidates ranked as rankDonors ranks them, where only the best is needed unless none
// fits: `checked` of them, `ranked` best first, the first alone where it fits, else all.
struct Ranking {
    std::size_t checked = 0;
    std::vector<Candidate> ranked;
};

// Donors for many targets (a card's rescue): each path's header and first bytes read
// once, when first needed, and grouped (DonorGroups), so that ranking them for a target
// costs a check per group while the best fits. What is read is what rankDonors with
// keepHeaderBytes reads; a copy still reads the donor again and compares.
class DonorPool {
public:
    DonorPool(std::vector<std::string> paths, FileApi& files = systemFileApi());
    ~DonorPool();
    DonorPool(const DonorPool&) = delete;
    DonorPool& operator=(const DonorPool&) = delete;

    const std::vector<std::string>& paths() const { return paths_; }
    // The pool's donors but those `excluded` names (by their place in paths()), in
    // their order, as rankDonors ranks them.
    Ranking rank(const TargetProfile& target, const std::function<bool(std::size_t donor)>& excluded);

private:
    void readAll();

    std::vector<std::string> paths_;
    FileApi& files_;
    bool read_ = false;
    std::vector<std::vector<std::uint8_t>> headerBytes_;
    std::unique_ptr<DonorGroups> groups_;
};

// "PATH: fits", "PATH: fits with warnings: SENTENCE ...", "PATH: does not fit: SENTENCE ...":
// the reasons of a misfit, else its warnings.
std::string candidateLine(const Candidate& candidate);

// The version the ranking's document carries as "format_version" (docs/json.md).
inline constexpr int kRankingFormatVersion = 1;

// The ranking as one JSON document, best first, ending in a line break: the target,
// whether the check could decide (and why not), and each candidate with its fit, its
// header length and its findings.
std::string rankingJson(const TargetProfile& target, std::span<const Candidate> ranked);

}  // namespace quellor::donor

#endif
