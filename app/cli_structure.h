// quellor-cli inspect: argument parsing and printing; the engine builds what is printed.
#ifndef QUELLOR_APP_CLI_STRUCTURE_H
#define QUELLOR_APP_CLI_STRUCTURE_H

#include <string>
#include <vector>

namespace quellor::cli {

// args: what follows "inspect". Returns the exit status: 0 when every file is healthy,
// 1 when any has a problem or cannot be read, 2 for a usage error.
int runInspect(const std::vector<std::string>& args, const char* usage);

}  // namespace quellor::cli

#endif
