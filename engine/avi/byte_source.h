#ifndef QUELLOR_ENGINE_AVI_BYTE_SOURCE_H
#define QUELLOR_ENGINE_AVI_BYTE_SOURCE_H

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "engine/files/file_api.h"
#include "engine/files/file_probe.h"

namespace quellor::avi {

// What the structure reader reads through: bytes at a 64-bit offset, and a size.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills up to count bytes at offset; got is less than count only at the end of the
    // data. Returns false on a failed read, with the system's code in error().
    virtual bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;
    virtual DWORD error() const { return 0; }
};

// Bytes in memory (tests, the fuzzer). The bytes must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A file's bytes through the file functions: opened for reading with others allowed to
// read it too (inspecting must not keep other programs out the way the window's
// commands do), and then owning its handle; or read through a handle a command holds
// to change the file, which stays the command's.
class FileSource final : public ByteSource {
public:
    // Opens path; on failure isOpen() is false and error() holds the system's code.
    explicit FileSource(const std::string& path, FileApi& files = systemFileApi());
    // Reads through `held`, which must stay open while the source is used.
    FileSource(FileApi& files, HANDLE held);
    bool isOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    DWORD error() const override { return error_; }
    void close() {
        owned_.close();
        handle_ = nullptr;
    }

private:
    void measure();

    FileApi& files_;
    FileHandle owned_;
    HANDLE handle_ = nullptr;
    std::uint64_t size_ = 0;
    DWORD error_ = 0;
};

}  // namespace quellor::avi

#endif
