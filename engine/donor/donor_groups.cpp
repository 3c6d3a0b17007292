#include "engine/donor/donor_groups.h"

namespace quellor::donor {

namespace {

std::string lengthsKey(const avi::AviFile& header) {
    std::string key;
    for (const avi::StreamInfo& stream : header.streams) {
        const std::uint32_t length = stream.header.length.value;
        for (int i = 0; i < 4; ++i) key += static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return key;
}

}  // namespace

void DonorGroups::add(avi::AviFile header) {
    const std::size_t donor = headers_.size();
    const auto [at, isNew] = groupByShape_.try_emplace(donorShapeKey(header), groups_.size());
    if (isNew) {
        groups_.emplace_back();
        groups_.back().first = donor;
    }
    Group& group = groups_[at->second];
    group.members.push_back(donor);
    group.firstByLengths.try_emplace(lengthsKey(header), donor);
    headers_.push_back(std::move(header));
}

std::optional<std::size_t> DonorGroups::firstAgreeing(const Group& group, std::size_t first,
                                                      const TargetProfile& target, const FitResult& firstResult,
                                                      const std::function<bool(std::size_t)>& excluded) const {
    const std::vector<std::optional<std::uint64_t>> agreeing =
        agreeingLengths(headers_[first], target, firstResult.streamOrder);
    bool everyStream = true;
    std::string wanted;
    for (const std::optional<std::uint64_t>& length : agreeing) {
        // A claimed length is 32 bits: one the data asks beyond them agrees with no donor.
        if (length && *length > UINT32_MAX) return std::nullopt;
        everyStream = everyStream && length.has_value();
        const std::uint64_t value = length.value_or(0);
        for (int i = 0; i < 4; ++i) wanted += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    if (everyStream) {
        const auto found = group.firstByLengths.find(wanted);
        if (found == group.firstByLengths.end()) return std::nullopt;
        if (!excluded || !excluded(found->second)) return found->second;
    }
    // Some streams are not compared (the target's data has fewer), or the first donor
    // claiming these lengths is left out: the members in turn.
    for (std::size_t donor : group.members) {
        if (excluded && excluded(donor)) continue;
        const std::vector<avi::StreamInfo>& streams = headers_[donor].streams;
        bool agrees = true;
        for (std::size_t d = 0; agrees && d < agreeing.size(); ++d) {
            agrees = !agreeing[d] || streams[d].header.length.value == *agreeing[d];
        }
        if (agrees) return donor;
    }
    return std::nullopt;
}

std::optional<DonorGroups::Best> DonorGroups::best(const TargetProfile& target,
                                                   const std::function<bool(std::size_t)>& excluded) const {
    std::optional<Best> best;
    std::optional<RankKey> bestKey;
    const auto consider = [&](std::size_t donor, FitResult result) {
        const RankKey key = rankKey(result);
        if (best && (*bestKey < key || (*bestKey == key && best->donor < donor))) return;
        bestKey = key;
        best = Best{donor, std::move(result)};
    };
    for (const Group& group : groups_) {
        std::optional<std::size_t> first;
        if (!excluded || !excluded(group.first)) {
            first = group.first;
        } else {
            for (std::size_t donor : group.members) {
                if (!excluded(donor)) {
                    first = donor;
                    break;
                }
            }
        }
        if (!first) continue;
        FitResult result = checkFit(headers_[*first], target);
        if (fits(result.fit)) {
            const std::optional<std::size_t> agreeing = firstAgreeing(group, *first, target, result, excluded);
            if (agreeing && *agreeing != *first) consider(*agreeing, checkFit(headers_[*agreeing], target));
        }
        consider(*first, std::move(result));
    }
    return best;
}

}  // namespace quellor::donor
