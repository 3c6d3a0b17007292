// quellor-cli find-donor: which candidate's header fits a target best; the candidates a
// command line names, for rescue too.
#ifndef QUELLOR_APP_CLI_FIND_DONOR_H
#define QUELLOR_APP_CLI_FIND_DONOR_H

#include <string>
#include <vector>

#include "engine/activity_log.h"

namespace quellor::cli {

// The files the CANDIDATE arguments name: files as given, folders as their .avi files in
// name order (and their subfolders' when recursive), each once, never the target.
// What cannot be listed is said in the notes.
std::vector<std::string> listCandidates(const std::string& target, const std::vector<std::string>& args,
                                        bool recursive, ActivityLog& notes);

}  // namespace quellor::cli

#endif
