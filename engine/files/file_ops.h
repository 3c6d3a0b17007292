#ifndef QUELLOR_ENGINE_FILES_FILE_OPS_H
#define QUELLOR_ENGINE_FILES_FILE_OPS_H

#include <cstdint>
#include <string>

#include "engine/files/file_api.h"

namespace quellor {

// What tells one state of a file from another without reading it all.
struct FileIdentity {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // last-write time, 100 ns ticks since 1601
    std::uint32_t volume = 0;
    // With volume, which file it is: on NTFS the record number and its sequence number,
    // on POSIX the inode and its generation, so a later file given the same number has
    // another index.
    std::uint64_t index = 0;
};

}  // namespace quellor

namespace quellor::fileops {

// Each returns ERROR_SUCCESS or the code of the step that failed.

// Reads exactly `count` bytes at `offset`; a file that ends first gives ERROR_HANDLE_EOF.
DWORD readAt(FileApi& files, HANDLE file, std::uint64_t offset, std::uint8_t* into, std::size_t count);
// Writes all `count` bytes at `offset`; a write that makes no progress gives ERROR_WRITE_FAULT.
DWORD writeAt(FileApi& files, HANDLE file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
DWORD setLength(FileApi& files, HANDLE file, std::uint64_t length);
DWORD identityOf(FileApi& files, HANDLE file, FileIdentity& identity);
DWORD finalPathOf(FileApi& files, HANDLE file, std::string& path);
// The serial number of the file's file system where it stays when the medium is attached
// again as another device (Windows: the volume's serial; Linux: the file system's
// identity on ext4, btrfs, xfs...), 0 where there is none (FAT and exFAT on Linux).
DWORD fileSystemOf(FileApi& files, HANDLE file, std::uint32_t& serial);

}  // namespace quellor::fileops

#endif
