// quellor-cli: the engine's commands for scripts. The commands are the rows of
// app/cli_table.cpp; this entry parses the line by their one rule and runs the row.
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cli_help.h"
#include "app/cli_output.h"
#include "app/cli_parser.h"
#include "platform/win32/process.h"

namespace {

int runLine(int argc, char** argv) {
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

}  // namespace

// A command that runs out of memory stops where it is, with one line instead of the end
// of the process: what it writes to a file goes through the apply, which changes nothing
// before the file's record is kept, so the file in hand is as before or its record puts
// it back.
int main(int argc, char** argv) {
    try {
        return runLine(argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::fflush(stdout);
    std::fputs("quellor-cli: out of memory: stopped. A file whose change had begun keeps its undo record: "
               "quellor-cli undo FILE puts it back.\n",
               stderr);
    return quellor::cli::kExitFailure;
}
