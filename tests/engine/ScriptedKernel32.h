// A scripted stand-in for the kernel32 file functions: in-memory files, failures on
// demand, and a record of every call, for what a real disk rarely gives (a failed
// read, a failed or short write) and for the order of the calls.
#ifndef QUELLOR_TESTS_ENGINE_SCRIPTED_KERNEL32_H
#define QUELLOR_TESTS_ENGINE_SCRIPTED_KERNEL32_H

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"

namespace quellor::test {

struct ScriptedFile {
    Bytes bytes;
    std::optional<DWORD> openError;   // CreateFileA fails with this code
    DWORD fileType = FILE_TYPE_DISK;  // what GetFileType says of it (not recorded as a call)
    std::optional<DWORD> sizeError;   // GetFileSizeEx fails with this code
    // Per ReadFile call on this file, in order (the first read is the leading block):
    // a failure code, or a cap on the count delivered.
    std::vector<std::optional<DWORD>> readErrors;
    std::vector<std::optional<DWORD>> readCaps;
    std::optional<DWORD> writeError;  // WriteFile fails with this code
    std::optional<DWORD> writeCap;    // WriteFile succeeds but writes at most this many
};

struct Script {
    std::map<std::string, ScriptedFile> files;
    std::vector<std::string> calls;  // e.g. "open target", "read target 4096", "close target"
    std::vector<std::string> misuse; // calls made with arguments the engine must never use
    int openHandles = 0;
};

// The script the stand-in plays; reset by each test.
Script& script();

}  // namespace quellor::test

#endif
