// quellor-cli find-donor: which candidate's header fits a target best.
#ifndef QUELLOR_APP_CLI_FIND_DONOR_H
#define QUELLOR_APP_CLI_FIND_DONOR_H

#include <string>
#include <vector>

namespace quellor::cli {

// args: what follows "find-donor". Returns the exit status: 0 when the best candidate
// fits (with or without warnings), 1 when none does or the check cannot decide, 2 for
// a usage error.
int runFindDonor(const std::vector<std::string>& args, const char* usage);

}  // namespace quellor::cli

#endif
