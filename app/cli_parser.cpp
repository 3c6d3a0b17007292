#include "app/cli_parser.h"

#include <algorithm>

namespace quellor::cli {

namespace {

ParsedLine usageError(const Command* command, std::string problem) {
    ParsedLine line;
    line.call.command = command;
    line.problem = std::move(problem);
    return line;
}

const Option* findOption(const Command& command, const std::string& arg) {
    const auto found = std::find_if(command.options.begin(), command.options.end(), [&arg](const Option& o) {
        return arg == o.longName || (o.shortName != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == o.shortName);
    });
    return found == command.options.end() ? nullptr : &*found;
}

bool isHelp(const std::string& arg) { return arg == kHelpOption.longName || arg == "-h"; }

// -q, --quiet, -v, --verbose: sets the verbosity and returns true.
bool generalOption(const std::string& arg, Verbosity& verbosity) {
    for (const Option* option : kGeneralOptions) {
        if (arg == option->longName || (arg.size() == 2 && arg[0] == '-' && arg[1] == option->shortName)) {
            verbosity = option == &kQuietOption ? Verbosity::Quiet : Verbosity::Verbose;
            return true;
        }
    }
    return false;
}

// A name the table does not know: one line, with the nearest name where one is close,
// and where the names are listed.
ParsedLine unknownName(const Command* command, const std::string& what, const std::string& word,
                       const std::vector<std::string>& names, const std::string& helpLine) {
    ParsedLine line = usageError(command, "unknown " + what + " " + word);
    const std::string nearest = nearestName(word, names);
    if (!nearest.empty()) line.problem += "; did you mean " + nearest + "?";
    line.hint = "see '" + helpLine + "'";
    return line;
}

ParsedLine unknownCommand(const std::string& word) {
    std::vector<std::string> names;
    if (word[0] == '-') {
        names = {kHelpOption.longName, "--version"};
        for (const Option* option : kGeneralOptions) names.push_back(option->longName);
        return unknownName(nullptr, "option", word, names, "quellor-cli --help");
    }
    for (const Command& command : commandTable()) {
        if (std::find(names.begin(), names.end(), command.name) == names.end()) names.push_back(command.name);
    }
    names.push_back("help");
    return unknownName(nullptr, "command", word, names, "quellor-cli --help");
}

ParsedLine unknownOption(const Command& command, const std::string& word) {
    std::vector<std::string> names;
    for (const Option& option : command.options) names.push_back(option.longName);
    for (const Option* option : kGeneralOptions) names.push_back(option->longName);
    names.push_back(kHelpOption.longName);
    return unknownName(&command, "option", word, names, "quellor-cli " + commandLabel(command) + " --help");
}

ParsedLine parseCommand(const Command& command, std::span<const std::string> args) {
    ParsedLine line;
    line.kind = ParsedLine::Kind::Run;
    Invocation& call = line.call;
    call.command = &command;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && command.form != nullptr && arg == command.form) continue;
        const Option* option = findOption(command, arg);
        if (option != nullptr && option->marksOperands) {
            call.given[option->longName];
            if (!call.markAt) call.markAt = call.operands.size();
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            call.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (isHelp(arg)) {
            line.kind = ParsedLine::Kind::CommandHelp;
            return line;
        }
        // "--name=value" for an option that takes one.
        const std::size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        if (option == nullptr && equals != std::string::npos) {
            option = findOption(command, arg.substr(0, equals));
            if (option != nullptr && option->argument == nullptr) {
                return usageError(&command, std::string(option->longName) + " takes no value");
            }
        }
        if (option == nullptr && generalOption(arg, call.verbosity)) continue;
        if (option == nullptr) return unknownOption(command, arg);
        std::string value;
        if (option->argument != nullptr) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return usageError(&command, std::string(option->longName) + " needs " + option->argument);
            }
        }
        call.given[option->longName] = value;
    }
    if (call.operands.size() < command.minOperands) return usageError(&command, command.missing);
    return line;
}

ParsedLine parseAfterGeneralOptions(std::span<const std::string> args) {
    if (args.empty()) return usageError(nullptr, "no command given");
    const std::string& first = args.front();
    ParsedLine line;
    if (isHelp(first)) {
        line.kind = ParsedLine::Kind::Help;
        return line;
    }
    if (first == "--version") {
        line.kind = ParsedLine::Kind::Version;
        return line;
    }
    if (first == "help") {
        if (args.size() == 1) {
            line.kind = ParsedLine::Kind::Help;
            return line;
        }
        const Command* command = findCommand(args[1]);
        if (command == nullptr) return unknownCommand(args[1]);
        if (args.size() > 2) return usageError(nullptr, "help takes one COMMAND");
        line.kind = ParsedLine::Kind::CommandHelp;
        line.call.command = command;
        return line;
    }
    const Command* command = findCommand(first, args.subspan(1));
    if (command == nullptr) return unknownCommand(first);
    return parseCommand(*command, args.subspan(1));
}

}  // namespace

ParsedLine parseCommandLine(std::span<const std::string> args) {
    Verbosity verbosity = Verbosity::Normal;
    while (!args.empty() && generalOption(args.front(), verbosity)) args = args.subspan(1);
    ParsedLine line = parseAfterGeneralOptions(args);
    // Given before the name and not after it: the one before holds.
    if (line.call.verbosity == Verbosity::Normal) line.call.verbosity = verbosity;
    return line;
}

}  // namespace quellor::cli
