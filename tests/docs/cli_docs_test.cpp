// The manual page's synopses and the bash completion's options are quellor-cli's
// command table, whole: every command, every option, in the table's order. A failure
// prints the text as it must stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_help.h"
#include "app/cli_table.h"
#include "tests/support/test_support.h"

namespace quellor::cli {
namespace {

std::string fileText(const std::string& relative) { return test::readText(std::string(QUELLOR_SOURCE_DIR) + "/" + relative); }

bool isMark(const Command& command, const std::string& word) {
    for (const Option& option : command.options) {
        if (option.marksOperands && word == option.longName) return true;
    }
    return false;
}

// scdoc: *bold* for what is typed as it is, _underlined_ for what stands for a name.
std::string scdocSynopsis(const Command& command) {
    std::string text = std::string("*quellor-cli* *") + command.name + "*";
    if (command.form != nullptr) text += std::string(" *") + command.form + "*";
    for (const Option& option : command.options) {
        if (option.marksOperands) continue;
        text += " [*" + (option.shortName != 0 ? std::string("-") + option.shortName : std::string(option.longName)) + "*";
        if (option.argument != nullptr) text += std::string(" _") + option.argument + "_";
        text += "]";
    }
    text += " [*--*]";
    std::istringstream words(command.operands);
    for (std::string word; words >> word;) {
        // An optional part of the operands stands in brackets: "[--donors CANDIDATE...]".
        const bool opens = word.front() == '[', closes = word.back() == ']';
        word = word.substr(opens ? 1 : 0, word.size() - (opens ? 1 : 0) - (closes ? 1 : 0));
        text += opens ? " [" : " ";
        if (isMark(command, word)) {
            text += "*" + word + "*";
        } else {
            const std::size_t dots = word.find("...");
            text += "_" + word.substr(0, dots) + "_" + (dots == std::string::npos ? "" : "...");
        }
        if (closes) text += "]";
    }
    return text;
}

std::string manualSynopsis() {
    std::string text = "# SYNOPSIS\n\n";
    for (const Command& command : commandTable()) text += scdocSynopsis(command) + "\n\n";
    text += "*quellor-cli* *help* [_COMMAND_]\n\n";
    text += "*quellor-cli* _COMMAND_ *--help*\n\n";
    text += "*quellor-cli* *--help* | *-h* | *--version*\n\n";
    return text;
}

// A command's forms share one entry: the options of each, the form's own among them.
std::string completionTable() {
    std::string text = "declare -gA _quellor_cli_commands=(\n";
    std::vector<std::string> done;
    for (const Command& command : commandTable()) {
        if (std::find(done.begin(), done.end(), command.name) != done.end()) continue;
        done.push_back(command.name);
        std::vector<std::string> options;
        const auto add = [&options](const std::string& word) {
            if (std::find(options.begin(), options.end(), word) == options.end()) options.push_back(word);
        };
        for (const Command& form : commandTable()) {
            if (std::string(form.name) != command.name) continue;
            if (form.form != nullptr) add(form.form);
            for (const Option& option : form.options) {
                if (option.marksOperands) continue;
                if (option.shortName != 0) add(std::string("-") + option.shortName);
                add(option.longName);
            }
        }
        for (const Option* option : kGeneralOptions) {
            add(std::string("-") + option->shortName);
            add(option->longName);
        }
        text += std::string("    [") + command.name + "]=\"";
        for (const std::string& option : options) text += option + " ";
        text += "-h --help --\"\n";
    }
    return text + ")\n";
}

TEST(CliDocsTest, SynopsesAndCompletionAreTheTableWhole) {
    const struct {
        const char* file;
        const char* what;
        std::string text;
    } cases[] = {
        {"docs/man/quellor-cli.1.scd", "SYNOPSIS section", manualSynopsis()},
        {"packaging/linux/bash-completion/quellor-cli", "table of commands and options", completionTable()},
    };
    for (const auto& c : cases) {
        EXPECT_NE(fileText(c.file).find(c.text), std::string::npos)
            << c.file << " must hold the " << c.what << " as the command table gives it:\n"
            << c.text;
    }
}

// Under COMMANDS, each command's heading is its synopsis and each of its options has an
// entry: "*--json*", or "*-r*, *--recursive*".
TEST(CliDocsTest, ManualDescribesEveryCommandAndOption) {
    const std::string manual = fileText("docs/man/quellor-cli.1.scd");
    for (const Command& command : commandTable()) {
        const std::string heading = "\n## " + synopsis(command) + "\n";
        const std::size_t at = manual.find(heading);
        EXPECT_NE(at, std::string::npos) << "the manual's heading for " << command.name << " must be:" << heading;
        if (at == std::string::npos) continue;
        const std::string section = manual.substr(at, manual.find("\n#", at + heading.size()) - at);
        for (const Option& option : command.options) {
            std::string entry = "\n*" + std::string(option.longName) + "*";
            if (option.shortName != 0) entry = "\n*-" + std::string(1, option.shortName) + "*, *" + option.longName + "*";
            if (option.marksOperands) entry = std::string(option.longName);
            EXPECT_NE(section.find(entry), std::string::npos) << command.name << " has no entry " << entry;
        }
    }
    // The options every command takes, under OPTIONS.
    const std::size_t options = manual.find("\n# OPTIONS\n");
    ASSERT_NE(options, std::string::npos) << "the manual has no OPTIONS section";
    const std::string section = manual.substr(options, manual.find("\n# ", options + 1) - options);
    for (const Option* option : kGeneralOptions) {
        const std::string entry = "\n*-" + std::string(1, option->shortName) + "*, *" + option->longName + "*\n";
        EXPECT_NE(section.find(entry), std::string::npos) << "OPTIONS has no entry " << entry;
    }
}

}  // namespace
}  // namespace quellor::cli
