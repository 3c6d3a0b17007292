#include "engine/card/card_report.h"

#include <cstdio>

#include "engine/json/json_writer.h"

namespace quellor::card {

namespace {

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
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

std::string triageJson(const CardReport& report, const std::vector<std::optional<std::uint64_t>>* damagedFrames) {
    std::string out;
    json::JsonWriter j(out);
    const auto optional = [&j](const std::optional<std::uint64_t>& value) {
        if (value) j.number(*value);
        else j.null();
    };
    j.beginObject();
    j.key("format_version");
    j.number(kTriageFormatVersion);
    j.key("clips");
    j.beginArray();
    std::size_t withDonor = 0;
    for (std::size_t index = 0; index < report.clips.size(); ++index) {
        const ClipResult& c = report.clips[index];
        j.beginObject();
        j.name("path", c.path);
        j.key("size");
        j.number(c.size);
        j.key("verdict");
        j.string(describe(c.verdict).code);
        j.key("reason");
        j.string(describe(c.reason).code);
        j.key("reason_words");
        j.string(describe(c.reason).words);
        j.key("header_frames");
        optional(c.timing.headerFrames);
        j.key("data_frames");
        optional(c.timing.dataFrames);
        j.key("header_microseconds");
        optional(c.timing.headerMicros);
        j.key("data_microseconds");
        optional(c.timing.dataMicros);
        j.key("donor");
        j.beginObject(json::JsonWriter::Layout::OneLine);
        j.key("status");
        j.string(describe(c.donorStatus).code);
        if (c.donorStatus == DonorStatus::Chosen) {
            j.name("path", c.donor);
        } else {
            j.key("path");
            j.null();
        }
        const bool checked = c.donorStatus == DonorStatus::Chosen || c.donorStatus == DonorStatus::NoneFits;
        j.key("fit");
        if (checked) j.string(donor::fitCode(c.donorFit));
        else j.null();
        j.key("candidates");
        if (checked) j.number(c.candidatesChecked);
        else j.null();
        j.endObject();
        if (damagedFrames != nullptr && index < damagedFrames->size()) {
            j.key("damaged_frames");
            optional((*damagedFrames)[index]);
        }
        j.endObject();
        withDonor += c.donorStatus == DonorStatus::Chosen ? 1 : 0;
    }
    j.endArray();
    j.key("summary");
    j.beginObject(json::JsonWriter::Layout::OneLine);
    j.key("clips");
    j.number(report.clips.size());
    for (const VerdictRow& row : verdictRows()) {
        j.key(row.code);
        j.number(report.count(row.verdict));
    }
    j.key("with_donor");
    j.number(withDonor);
    j.endObject();
    j.key("complete");
    j.boolean(!report.cancelled);
    j.key("listing_problems");
    j.beginArray();
    for (const std::string& problem : report.listingProblems) j.string(problem);
    j.endArray();
    j.endObject();
    out += '\n';
    return out;
}

}  // namespace quellor::card
