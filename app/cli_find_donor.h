// quellor-cli find-donor: which candidate's header fits a target best; the candidates a
// command line names, for rescue too.
#ifndef QUELLOR_APP_CLI_FIND_DONOR_H
#define QUELLOR_APP_CLI_FIND_DONOR_H

#include <string>
#include <vector>

namespace quellor::cli {

// The files the CANDIDATE arguments name: files as given, folders as their .avi files in
// name order (and their subfolders' when recursive), each once, never the target.
// What cannot be listed is said on standard error.
std::vector<std::string> listCandidates(const std::string& target, const std::vector<std::string>& args,
                                        bool recursive);

// args: what follows "find-donor". Returns the exit status: 0 when the best candidate
// fits (with or without warnings), 1 when none does or the check cannot decide, 2 for
// a usage error.
int runFindDonor(const std::vector<std::string>& args, const char* usage);

}  // namespace quellor::cli

#endif
