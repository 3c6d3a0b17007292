#ifndef QUELLOR_ENGINE_UNDO_FILE_OPS_H
#define QUELLOR_ENGINE_UNDO_FILE_OPS_H

#include <cstdint>
#include <string>

#include "engine/file_api.h"
#include "engine/undo/undo_record.h"

namespace quellor::fileops {

// Each returns ERROR_SUCCESS or the code of the step that failed.

// Reads exactly `count` bytes at `offset`; a file that ends first gives ERROR_HANDLE_EOF.
DWORD readAt(FileApi& files, HANDLE file, std::uint64_t offset, std::uint8_t* into, std::size_t count);
// Writes all `count` bytes at `offset`; a write that makes no progress gives ERROR_WRITE_FAULT.
DWORD writeAt(FileApi& files, HANDLE file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
DWORD setLength(FileApi& files, HANDLE file, std::uint64_t length);
DWORD identityOf(FileApi& files, HANDLE file, FileIdentity& identity);
DWORD finalPathOf(FileApi& files, HANDLE file, std::string& path);

}  // namespace quellor::fileops

#endif
