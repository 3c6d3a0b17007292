#include "engine/card/card_report.h"

#include <cstdio>

#include "engine/avi/structure_report.h"

namespace quellor::card {

namespace {

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string number(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

std::string donorWords(const ClipResult& clip) {
    switch (clip.donorStatus) {
    case DonorStatus::NotNeeded: return "";
    case DonorStatus::Pending: return "; no donor chosen yet";
    case DonorStatus::Chosen: return "; donor: " + clip.donor + " (" + donor::fitText(clip.donorFit) + ")";
    case DonorStatus::NoneFits: return "; no donor fits (" + std::to_string(clip.candidatesChecked) + " checked)";
    case DonorStatus::NoCandidates: return "; no donor to check";
    }
    return "";
}

// The longest verdict's words, so the durations line up.
std::size_t verdictWidth() {
    std::size_t width = 0;
    for (const VerdictRow& row : verdictRows()) width = std::max(width, std::string(row.words).size());
    return width;
}

}  // namespace

std::string durationText(const std::optional<std::uint64_t>& micros) {
    if (!micros) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(*micros / 1000000),
                  static_cast<unsigned long long>(*micros / 1000 % 1000));
    return text;
}

std::string clipLine(const ClipResult& clip) {
    return padRight(describe(clip.verdict).words, verdictWidth()) + "  " +
           padLeft(durationText(clip.timing.headerMicros), 11) + "  " + padLeft(durationText(clip.timing.dataMicros), 11) +
           "  " + clip.path + ": " + describe(clip.reason).words + donorWords(clip);
}

std::string summaryLine(const CardReport& report) {
    std::size_t withDonor = 0;
    for (const ClipResult& clip : report.clips) withDonor += clip.donorStatus == DonorStatus::Chosen ? 1 : 0;
    const std::size_t clips = report.clips.size();
    return std::to_string(clips) + (clips == 1 ? " clip: " : " clips: ") +
           std::to_string(report.count(Verdict::Healthy)) + " healthy, " +
           std::to_string(report.count(Verdict::NeedsRepair)) + " need repair, " +
           std::to_string(report.count(Verdict::NeedsDonor)) + " need a donor (" + std::to_string(withDonor) +
           " with a donor that fits), " + std::to_string(report.count(Verdict::CannotHelp)) + " cannot be helped" +
           (report.cancelled ? "; stopped before the end" : "");
}

std::string triageJson(const CardReport& report) {
    using avi::jsonString;
    std::string out = "{\n  \"format_version\": " + std::to_string(kTriageFormatVersion) + ",\n  \"clips\": [";
    for (std::size_t i = 0; i < report.clips.size(); ++i) {
        const ClipResult& c = report.clips[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\n      \"path\": " + jsonString(c.path);
        out += ",\n      \"size\": " + std::to_string(c.size);
        out += ",\n      \"verdict\": " + jsonString(describe(c.verdict).code);
        out += ",\n      \"reason\": " + jsonString(describe(c.reason).code);
        out += ",\n      \"reason_words\": " + jsonString(describe(c.reason).words);
        out += ",\n      \"header_frames\": " + number(c.timing.headerFrames);
        out += ",\n      \"data_frames\": " + number(c.timing.dataFrames);
        out += ",\n      \"header_microseconds\": " + number(c.timing.headerMicros);
        out += ",\n      \"data_microseconds\": " + number(c.timing.dataMicros);
        out += ",\n      \"donor\": {\"status\": " + jsonString(describe(c.donorStatus).code);
        out += ", \"path\": " + (c.donorStatus == DonorStatus::Chosen ? jsonString(c.donor) : std::string("null"));
        const bool checked = c.donorStatus == DonorStatus::Chosen || c.donorStatus == DonorStatus::NoneFits;
        out += ", \"fit\": " + (checked ? jsonString(donor::fitCode(c.donorFit)) : std::string("null"));
        out += ", \"candidates\": " + (checked ? std::to_string(c.candidatesChecked) : std::string("null")) + "}";
        out += "\n    }";
    }
    out += report.clips.empty() ? "]" : "\n  ]";
    std::size_t withDonor = 0;
    for (const ClipResult& clip : report.clips) withDonor += clip.donorStatus == DonorStatus::Chosen ? 1 : 0;
    out += ",\n  \"summary\": {\"clips\": " + std::to_string(report.clips.size());
    for (const VerdictRow& row : verdictRows()) {
        out += ", " + jsonString(row.code) + ": " + std::to_string(report.count(row.verdict));
    }
    out += ", \"with_donor\": " + std::to_string(withDonor) + "}";
    out += ",\n  \"complete\": ";
    out += report.cancelled ? "false" : "true";
    out += ",\n  \"listing_problems\": [";
    for (std::size_t i = 0; i < report.listingProblems.size(); ++i) {
        out += (i == 0 ? "" : ", ") + jsonString(report.listingProblems[i]);
    }
    out += "]\n}\n";
    return out;
}

}  // namespace quellor::card
