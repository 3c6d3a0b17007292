#include "ui/clip_rows.h"

#include <windows.h>

#include <cstdio>

namespace quellor::ui {

std::string sizeText(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    for (value /= 1024; value >= 1000 && unit + 1 < std::size(units); value /= 1024) ++unit;
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string durationText(std::optional<std::uint64_t> micros) {
    if (!micros) return "-";
    const std::uint64_t centis = (*micros + 5000) / 10000;
    const std::uint64_t seconds = centis / 100, minutes = seconds / 60, hours = minutes / 60;
    char text[48];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02llu", static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(minutes % 60), static_cast<unsigned long long>(seconds % 60),
                      static_cast<unsigned long long>(centis % 100));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu.%02llu", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(seconds % 60), static_cast<unsigned long long>(centis % 100));
    }
    return text;
}

const char* verdictText(card::Verdict verdict) {
    switch (verdict) {
        case card::Verdict::Healthy: return "Healthy";
        case card::Verdict::NeedsRepair: return "Needs repair";
        case card::Verdict::NeedsDonor: return "Needs a donor";
        case card::Verdict::CannotHelp: return "Cannot be helped";
    }
    return "";
}

std::string displayName(const std::string& path, const std::vector<std::string>& inputs) {
    for (std::string folder : inputs) {
        while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
        if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
            (path[folder.size()] == '/' || path[folder.size()] == '\\')) {
            return path.substr(folder.size() + 1);
        }
    }
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> rowCells(const ClipRow& row, const std::vector<std::string>& inputs) {
    const card::ClipResult& clip = row.clip;
    std::vector<std::string> cells(static_cast<std::size_t>(Column::Count));
    const auto at = [&cells](Column c) -> std::string& { return cells[static_cast<std::size_t>(c)]; };
    at(Column::Name) = row.name.empty() ? displayName(clip.path, inputs) : row.name;
    at(Column::Size) = sizeText(clip.size);
    at(Column::ByHeader) = durationText(clip.timing.headerMicros);
    at(Column::ByData) = durationText(clip.timing.dataMicros);
    at(Column::Verdict) = verdictText(clip.verdict);
    at(Column::Reason) = clip.verdict == card::Verdict::Healthy ? "" : card::describe(clip.reason).words;
    switch (clip.donorStatus) {
        case card::DonorStatus::Chosen: at(Column::Donor) = displayName(clip.donor, inputs); break;
        case card::DonorStatus::NoneFits: at(Column::Donor) = "none fits"; break;
        case card::DonorStatus::NoCandidates: at(Column::Donor) = "no healthy clip"; break;
        case card::DonorStatus::Pending: at(Column::Donor) = "..."; break;
        case card::DonorStatus::NotNeeded: break;
    }
    at(Column::Result) = row.result;
    return cells;
}

std::string dataOfferText(const donor::DataGuess& guess) {
    std::string text;
    if (guess.fps) text = "frame rate " + donor::frameRateText(*guess.fps);
    if (guess.pcm) text += (text.empty() ? "" : ", ") + std::string("PCM audio ") + donor::pcmFormatText(*guess.pcm);
    return text;
}

std::vector<std::string> rowReport(const ClipRow& row, const std::vector<std::string>& inputs,
                                   const donor::DataGuess* fromData) {
    const std::vector<std::string> cells = rowCells(row, inputs);
    const auto at = [&cells](Column c) { return cells[static_cast<std::size_t>(c)]; };
    std::vector<std::string> lines;
    std::string verdict = at(Column::Verdict);
    if (!at(Column::Reason).empty()) verdict += ": " + at(Column::Reason);
    lines.push_back(verdict);
    if (row.clip.donorStatus != card::DonorStatus::NotNeeded) {
        std::string donor = "Donor: " + (row.clip.donorStatus == card::DonorStatus::Chosen
                                             ? at(Column::Donor)
                                             : std::string(card::describe(row.clip.donorStatus).words));
        if (row.clip.candidatesChecked > 0) donor += " (" + std::to_string(row.clip.candidatesChecked) + " checked)";
        lines.push_back(donor);
    }
    if (fromData != nullptr) {
        const std::string offer = dataOfferText(*fromData);
        if (!offer.empty()) {
            lines.push_back("Build from data: " + offer + ", as its data suggests.");
        } else {
            for (const std::string& reason : fromData->reasons) lines.push_back("Build from data: " + reason);
        }
    }
    if (!row.result.empty()) lines.push_back("Result: " + row.result);
    lines.push_back("");
    return lines;
}

std::string systemReason(unsigned long code) {
    char buffer[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

unsigned long lastErrorCode(const std::vector<std::string>& lines) {
    static const std::string marker = "code is ";
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::size_t at = line->rfind(marker);
        if (at == std::string::npos) continue;
        unsigned long code = 0;
        bool digits = false;
        for (std::size_t i = at + marker.size(); i < line->size() && (*line)[i] >= '0' && (*line)[i] <= '9'; ++i) {
            code = code * 10 + static_cast<unsigned long>((*line)[i] - '0');
            digits = true;
        }
        if (digits) return code;
    }
    return 0;
}

}  // namespace quellor::ui
