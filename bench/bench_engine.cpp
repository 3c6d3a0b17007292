// What the engine costs: decode plus summary in memory, and the whole Copy command on
// a pair of files in a tmpfs folder next to a baseline that does the same work with raw
// system calls (open, lock, read, pwrite, fdatasync, close) and formats nothing. Ends
// with the ratio ours / baseline for each header length.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/header_commands.h"
#include "engine/leading_block.h"
#include "tests/support/test_support.h"

namespace {

using quellor::test::aviLike;
using quellor::test::RecordingLog;
using quellor::test::TempDir;

void BM_DecodeAndSummary(benchmark::State& state) {
    quellor::BlockBuffer block{};
    const auto bytes = aviLike(block.size(), 380, 0, 1);
    std::copy(bytes.begin(), bytes.end(), block.begin());
    RecordingLog log;
    log.lines.reserve(6);
    for (auto _ : state) {
        log.lines.clear();
        const quellor::LeadingBlock decoded = quellor::decodeLeadingBlock(block);
        quellor::appendHeaderSummary(decoded, quellor::SummaryWording::Copy, log);
        benchmark::DoNotOptimize(log.lines.data());
    }
}
BENCHMARK(BM_DecodeAndSummary);

// A target and a source of 1 MiB in /dev/shm whose header length is state.range(0).
struct FilePair {
    explicit FilePair(std::int64_t headerLength) {
        const auto listSize = static_cast<std::int32_t>(headerLength - 16);
        target = folder.write("target.avi", aviLike(1 << 20, listSize, 0, 1));
        source = folder.write("source.avi", aviLike(1 << 20, listSize, 0, 2));
    }
    TempDir folder{TempDir::Place::InMemory};
    std::string target, source;
};

void BM_CopyCommand(benchmark::State& state) {
    FilePair files(state.range(0));
    RecordingLog log;
    for (auto _ : state) {
        log.lines.clear();
        if (!quellor::runCopyCommand(files.target, files.source, log)) {
            state.SkipWithError("copy failed");
            break;
        }
    }
}
BENCHMARK(BM_CopyCommand)->Arg(396)->Arg(4680);

// The same work with the system calls made directly: no handle table, no error
// mapping, no log lines, none of the checks (file type, file system, lease, reserved
// blocks) and no copy of the target's own bytes.
int openLocked(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void BM_CopyBaseline(benchmark::State& state) {
    FilePair files(state.range(0));
    const auto headerLength = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> buffer(4096);
    std::vector<std::uint8_t> header;
    for (auto _ : state) {
        const int target = openLocked(files.target.c_str());
        if (target < 0 || ::read(target, buffer.data(), 4096) != 4096) {
            state.SkipWithError("target");
            break;
        }
        const int source = openLocked(files.source.c_str());
        if (source < 0 || ::read(source, buffer.data(), 4096) != 4096) {
            state.SkipWithError("source");
            break;
        }
        const std::uint8_t* bytes = buffer.data();
        if (headerLength > 4096) {
            struct stat st {};
            ::fstat(target, &st);
            ::fstat(source, &st);
            header.assign(buffer.begin(), buffer.end());
            header.resize(headerLength);
            if (::read(source, header.data() + 4096, headerLength - 4096) != static_cast<ssize_t>(headerLength - 4096)) {
                state.SkipWithError("rest");
                break;
            }
            bytes = header.data();
        }
        if (::pwrite(target, bytes, headerLength, 0) != static_cast<ssize_t>(headerLength) || ::fdatasync(target) != 0) {
            state.SkipWithError("write");
            break;
        }
        ::close(target);
        ::close(source);
    }
}
BENCHMARK(BM_CopyBaseline)->Arg(396)->Arg(4680);

// Prints as usual and keeps each benchmark's time per iteration for the ratios: the
// median when repetitions give one, else the run itself.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[name] = run.GetAdjustedRealTime();
                medians.insert(name);
            } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
                times[name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* length : {"396", "4680"}) {
        const auto ours = reporter.times.find(std::string("BM_CopyCommand/") + length);
        const auto base = reporter.times.find(std::string("BM_CopyBaseline/") + length);
        if (ours != reporter.times.end() && base != reporter.times.end() && base->second > 0) {
            std::printf("Copy command / raw system calls, header length %s: %.2f\n", length, ours->second / base->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
