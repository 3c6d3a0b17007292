// A pool of donors' headers, grouped by what the fit check reads of them, so that
// choosing the best donor for a target costs a check per group, not per donor: a card of
// clips from one camera holds a few groups however many clips it has.
#ifndef QUELLOR_ENGINE_DONOR_DONOR_GROUPS_H
#define QUELLOR_ENGINE_DONOR_DONOR_GROUPS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/donor/fit_check.h"

namespace quellor::donor {

class DonorGroups {
public:
    // The next donor, numbered from 0 in the order added: its header as
    // avi::readAviHeader reads it.
    void add(avi::AviFile header);
    std::size_t size() const { return headers_.size(); }
    const avi::AviFile& header(std::size_t donor) const { return headers_[donor]; }

    struct Best {
        std::size_t donor = 0;
        FitResult result;  // checkFit of that donor against the target
    };
    // The donor rankCandidates puts first among every donor's checkFit against the
    // target, and its result; none when the pool is empty. A group of donors differs
    // only in its streams' claimed lengths, and a length that disagrees with the data
    // only adds a warning: each group's first donor and its first whose lengths agree
    // are the only ones that can come first.
    // `excluded`, where given, names donors left out as though never added.
    std::optional<Best> best(const TargetProfile& target,
                             const std::function<bool(std::size_t donor)>& excluded = {}) const;

private:
    struct Group {
        std::size_t first = 0;
        std::vector<std::size_t> members;
        std::unordered_map<std::string, std::size_t> firstByLengths;  // the first donor claiming each set of lengths
    };
    std::optional<std::size_t> firstAgreeing(const Group& group, std::size_t first, const TargetProfile& target,
                                             const FitResult& firstResult,
                                             const std::function<bool(std::size_t)>& excluded) const;

    std::vector<avi::AviFile> headers_;
    std::vector<Group> groups_;  // in the order of their first donor
    std::unordered_map<std::string, std::size_t> groupByShape_;
};

}  // namespace quellor::donor

#endif
