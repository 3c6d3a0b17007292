// The run function of each quellor-cli command, one file each (app/cli_NAME.cpp). Each
// takes what the parser found and prints through the one output; it returns the exit
// status (0, 1, or 2 through Invocation::usageError).
#ifndef QUELLOR_APP_CLI_COMMANDS_H
#define QUELLOR_APP_CLI_COMMANDS_H

#include "app/cli_output.h"
#include "app/cli_table.h"

namespace quellor::cli {

int runRead(const Invocation& call, Output& out);
int runCopy(const Invocation& call, Output& out);
int runInspect(const Invocation& call, Output& out);
int runRepair(const Invocation& call, Output& out);
int runFindDonor(const Invocation& call, Output& out);
int runRescue(const Invocation& call, Output& out);
int runRescueNoDonor(const Invocation& call, Output& out);
int runUndo(const Invocation& call, Output& out);
int runTriage(const Invocation& call, Output& out);
int runRescueAll(const Invocation& call, Output& out);
int runUndoAll(const Invocation& call, Output& out);

}  // namespace quellor::cli

#endif
