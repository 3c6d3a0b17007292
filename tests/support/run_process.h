// Runs a program as a child process and collects what it printed and its exit status.
#ifndef QUELLOR_TESTS_SUPPORT_RUN_PROCESS_H
#define QUELLOR_TESTS_SUPPORT_RUN_PROCESS_H

#include <string>
#include <vector>

namespace quellor::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH when it has no slash. Standard input is /dev/null.
ProcessResult runProcess(const std::vector<std::string>& argv);

}  // namespace quellor::test

#endif
