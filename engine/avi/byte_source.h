#ifndef QUELLOR_ENGINE_AVI_BYTE_SOURCE_H
#define QUELLOR_ENGINE_AVI_BYTE_SOURCE_H

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/files/file_api.h"
#include "engine/files/file_probe.h"

namespace quellor::avi {

// One read of a batch, and what came of it.
struct ReadRequest {
    std::uint64_t offset = 0;
    std::uint8_t* buffer = nullptr;
    std::uint32_t count = 0;
    std::uint32_t got = 0;  // as read() gives it
    DWORD error = 0;        // the system's code when this read failed
};

// What the structure reader reads through: bytes at a 64-bit offset, and a size.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills up to count bytes at offset; got is less than count only at the end of the
    // data. Returns false on a failed read, with the system's code in error().
    virtual bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;
    // Many reads at once, each as read() makes it: a failed one has its code in its
    // error (and in error()) and leaves the others alone. Returns whether every one
    // succeeded. Here one after another; a file reads them in flight together.
    virtual bool readMany(std::span<ReadRequest> requests);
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
// to change the file, which stays the command's. Its own handle is opened with
// FILE_FLAG_OVERLAPPED, and its reads go to the system as batches of up to kInFlight
// reads in flight together, each with an event of its own, then waited for; a held
// handle (opened as openExclusive opens it) is read one read after another.
class FileSource final : public ByteSource {
public:
    // Reads in flight at once: past this many, a batch of small reads costs no less.
    static constexpr std::size_t kInFlight = 64;

    // Opens path; on failure isOpen() is false and error() holds the system's code.
    explicit FileSource(const std::string& path, FileApi& files = systemFileApi());
    // Reads through `held`, which must stay open while the source is used.
    FileSource(FileApi& files, HANDLE held);
    bool isOpen() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
    bool readMany(std::span<ReadRequest> requests) override;
    DWORD error() const override { return error_; }
    // The file first (when it is the source's own), then the events its reads used.
    void close();

private:
    void measure();
    bool readOneByOne(std::span<ReadRequest> requests);
    // Makes events up to `wanted`; returns how many there are.
    std::size_t eventsFor(std::size_t wanted);

    FileApi& files_;
    FileHandle owned_;
    HANDLE handle_ = nullptr;
    bool overlapped_ = false;
    std::vector<FileHandle> events_;
    std::uint64_t size_ = 0;
    DWORD error_ = 0;
};

}  // namespace quellor::avi

#endif
