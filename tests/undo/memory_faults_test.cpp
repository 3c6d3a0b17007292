// Allocation failures injected into the apply, one allocation after another, on a real
// file through the platform's own file functions: whichever allocation fails, nothing
// escapes the apply, and the file is as before with no record left claiming a change,
// or changed with a record that undo takes back (rule 7 of engine/undo/apply_plan.cpp).
// Its own program: the allocator is replaced for the whole process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <set>

#include "engine/undo/apply_plan.h"
#include "engine/undo/undo_command.h"
#include "engine/files/file_probe.h"
#include "tests/support/apply_at.h"
#include "tests/support/test_support.h"

namespace {

// The allocation that fails: the nth from when it is set (0: none).
long failAt = 0;
long allocations = 0;

void* allocate(std::size_t size) {
    if (failAt > 0 && ++allocations == failAt) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace quellor {
namespace {

using test::Bytes;

TEST(MemoryFaultsTest, AnAllocationFailingAnywhereInTheApplyLeavesTheFileAsBeforeOrUndoable) {
    test::TempDir dir;
    const UndoStore store((dir.path() / "state" / "undo").string());
    const Bytes original = test::aviLike(4000, 380, 1000, 1);
    ChangePlan plan;
    plan.writes.push_back({4, {1, 2, 3, 4}, "RIFF size", "", "", {}});
    plan.writes.push_back({100, Bytes(16, 0xAB), "strh.dwLength", "", "", Bytes(original.begin() + 100, original.begin() + 116)});
    plan.writes.push_back({4000, Bytes(64, 0xCD), "idx1", "", "", {}});
    plan.newLength = 4064;
    plan.plannedLength = 4000;
    Bytes changed = original;
    changed.resize(4064);
    for (const PlannedWrite& w : plan.writes) std::copy(w.bytes.begin(), w.bytes.end(), changed.begin() + static_cast<long>(w.offset));

    const auto records = [&] {
        std::size_t n = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "state" / "undo", ec)) n += entry.path().extension() == ".undo";
        return n;
    };
    std::set<std::string> seen;
    bool reachedTheEnd = false;
    for (long nth = 1; !reachedTheEnd && nth < 100000; ++nth) {
        const std::string label = "allocation " + std::to_string(nth) + " failing";
        const std::string path = dir.write("clip.avi", original);
        DWORD openError = 0;
        const HANDLE handle = openExclusive(path, openError, systemFileApi());
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << label << ": code " << openError;
        test::AppliedAt at;
        allocations = 0;
        failAt = nth;
        try {
            at.result = applyPlan(systemFileApi(), handle, plan, {&store, true});
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << label << ": escaped the apply";
        }
        reachedTheEnd = allocations < nth;
        failAt = 0;
        systemFileApi().CloseHandle(handle);
        const Bytes now = test::readAll(path);
        switch (at.result.status) {
            case ApplyStatus::Refused:
            case ApplyStatus::Failed:
                seen.insert("as before");
                EXPECT_EQ(now, original) << label << ": " << at.result.refusal;
                EXPECT_EQ(records(), 0u) << label << ": no record of a change that never was";
                break;
            case ApplyStatus::Applied:
            case ApplyStatus::Torn: {
                seen.insert(at.result.status == ApplyStatus::Applied ? "applied" : "torn");
                if (at.result.status == ApplyStatus::Applied) {
                    EXPECT_EQ(now, changed) << label;
                }
                ASSERT_EQ(records(), 1u) << label;
                test::RecordingLog log;
                EXPECT_TRUE(runUndoCommand(path, false, store, log)) << label << test::describe(log.lines);
                EXPECT_EQ(test::readAll(path), original) << label;
                break;
            }
        }
        EXPECT_TRUE(test::openableExclusively(path)) << label;
        std::filesystem::remove_all(dir.path() / "state");
    }
    EXPECT_TRUE(reachedTheEnd);
    std::cout << allocations << " allocations in the apply, each failed in turn:";
    for (const std::string& what : seen) std::cout << " " << what;
    std::cout << "\n";
    EXPECT_TRUE(seen.count("as before")) << "no allocation failed before the change";
    EXPECT_TRUE(seen.count("applied")) << "no allocation failed after it";
}

}  // namespace
}  // namespace quellor
