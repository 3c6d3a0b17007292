// quellor-cli: the engine's commands for scripts. The commands are the rows of
// app/cli_table.cpp; this entry parses the line by their one rule and runs the row.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli_help.h"
#include "app/cli_output.h"
#include "app/cli_parser.h"
#include "platform/win32/process.h"

int main(int argc, char** argv) {
    using namespace quellor::cli;
    if (!quellor::platform::prepareProcess()) {
        std::fputs("quellor-cli: a standard stream is closed and /dev/null cannot take its place\n", stderr);
        return kExitFailure;
    }
    quellor::platform::keepRunningWhenOutputCloses();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedLine line = parseCommandLine(args);
    Output out(line.call.verbosity);
    switch (line.kind) {
    case ParsedLine::Kind::Help: out.document(generalHelp()); return finish(kExitSuccess);
    case ParsedLine::Kind::CommandHelp: out.document(commandHelp(*line.call.command)); return finish(kExitSuccess);
    case ParsedLine::Kind::Version: out.document("quellor-cli 1.0.0.0\n"); return finish(kExitSuccess);
    case ParsedLine::Kind::UsageError: return printUsageError(line.call.command, line.problem, line.hint);
    case ParsedLine::Kind::Run: return line.call.command->run(line.call, out);
    }
    return kExitUsage;
}
