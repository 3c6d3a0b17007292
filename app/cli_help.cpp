#include "app/cli_help.h"

#include <cstdio>

#include "app/cli_output.h"
#include "platform/text/visible_line.h"

namespace quellor::cli {

namespace {

constexpr const char* kUsage = "usage: quellor-cli ";
constexpr const char* kMore = "       quellor-cli ";
constexpr std::size_t kCommandColumn = 15;
constexpr std::size_t kOptionColumn = 18;

const char* const kShared =
    "Standard output carries the activity log, one line each. Exit status: 0 when\n"
    "no command failed (for inspect, repair, rescue and triage: every FILE is\n"
    "healthy afterwards; for find-donor: a CANDIDATE fits), 1 when any did, 2 for a\n"
    "usage error. Options may stand anywhere after the command; \"--\" ends them.\n"
    "Any command takes -q (--quiet: only errors and warnings) and -v (--verbose:\n"
    "each step on standard error too), before its name as well.\n";

std::string optionName(const Option& option) {
    std::string name = option.shortName != 0 ? std::string("-") + option.shortName : option.longName;
    if (option.argument != nullptr) name += std::string(" ") + option.argument;
    return name;
}

// The label, then each line of the text from the column on.
std::string column(const std::string& label, const std::string& text, std::size_t indent, std::size_t width) {
    std::string out, head = std::string(indent, ' ') + label;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        const std::size_t at = indent + width;
        out += head + std::string(head.size() < at ? at - head.size() : 1, ' ');
        out += text.substr(start, end - start) + "\n";
        if (end == std::string::npos) return out;
        start = end + 1;
        head.clear();
    }
}

std::string allSynopses() {
    std::string text;
    bool first = true;
    for (const Command& command : commandTable()) {
        text += (first ? kUsage : kMore) + synopsis(command) + "\n";
        first = false;
    }
    text += std::string(kMore) + "help [COMMAND] | COMMAND --help\n";
    text += std::string(kMore) + "--help | --version\n";
    return text;
}

}  // namespace

std::string synopsis(const Command& command) {
    std::string text = commandLabel(command);
    for (const Option& option : command.options) {
        if (!option.marksOperands) text += " [" + optionName(option) + "]";
    }
    return text + " " + command.operands;
}

std::string generalHelp() {
    std::string text = allSynopses() + "\n";
    for (const Command& command : commandTable()) {
        text += column(commandLabel(command), command.description, 0, kCommandColumn);
    }
    return text + "\n" + kShared;
}

std::string commandHelp(const Command& command) {
    std::string text = kUsage + synopsis(command) + "\n\n";
    text += std::string(command.description) + "\n";
    text += "\noptions:\n";
    const auto optionLine = [&text](const Option& option) {
        std::string label = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "";
        label += option.longName;
        if (option.argument != nullptr) label += std::string(" ") + option.argument;
        text += column(label, option.help, 2, kOptionColumn);
    };
    for (const Option& option : command.options) optionLine(option);
    optionLine(kHelpOption);
    optionLine({"--", 0, nullptr, "end the options: every argument after it is a file"});
    return text;
}

int printUsageError(const Command* command, const std::string& problem, const std::string& hint) {
    std::string text = "quellor-cli: " + text::VisibleLine(problem) + "\n";
    if (!hint.empty()) text += text::VisibleLine(hint) + "\n";
    else text += command != nullptr ? kUsage + synopsis(*command) + "\n" : allSynopses();
    std::fwrite(text.data(), 1, text.size(), stderr);
    return kExitUsage;
}

int Invocation::usageError(const std::string& problem) const { return printUsageError(command, problem); }

}  // namespace quellor::cli
