// Path texts naming no file: the code Windows gives them (the real kernel32, under Wine
// in CI) and our POSIX layer's. A name Windows cannot hold gets the same code on both,
// so the failure line reads the same; a text over 260 bytes Windows refuses as too
// long before any lookup, while POSIX systems take paths of up to 4095 bytes and say
// what they found there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "engine/header_commands.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

using test::Lines;

// The longest path text the ANSI file functions take.
constexpr std::size_t kMaxAnsiPath = 260;

// A path of exactly `length` bytes: the folder, a separator and a name of 'x's.
std::string pathOfLength(const test::TempDir& dir, std::size_t length) {
    const std::string folder = dir.file("");
    return folder + std::string(length - folder.size(), 'x');
}

TEST(PathTextTest, ReadReportsThePlatformsCodeForThePathText) {
    test::TempDir dir;
    const std::string file = dir.write("clip.avi", test::aviLike(4096, 380, 900, 1));
    struct Case {
        const char* name;
        std::string path;
        DWORD windowsCode;
        DWORD posixCode;
    };
    const Case cases[] = {
        {"star in a name", dir.file("clip*.avi"), 123, 123},
        {"question mark in a name", dir.file("clip?.avi"), 123, 123},
        {"less-than in a name", dir.file("clip<.avi"), 123, 123},
        {"bar in a name", dir.file("clip|.avi"), 123, 123},
        {"double quote in a name", dir.file("clip\".avi"), 123, 123},
        {"control byte in a name", dir.file("clip\x01.avi"), 123, 123},
        {"wildcard in a missing folder", dir.file("no*such") + "/clip.avi", 123, 123},
        {"a file named as a folder", file + "/", 123, 123},
        {"a missing file named as a folder", dir.file("missing.avi") + "/", 2, 2},
        {"a missing path of 260 bytes", pathOfLength(dir, kMaxAnsiPath), 2, 2},
        {"a missing path of 261 bytes", pathOfLength(dir, kMaxAnsiPath + 1), 206, 2},
        {"a path of 300 bytes under a file", file + "/" + std::string(300, 'y'), 206, 3},
        {"a path of 5000 bytes", pathOfLength(dir, 5000), 206, 206},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        const DWORD code = c.windowsCode;
#else
        const DWORD code = c.posixCode;
#endif
        test::RecordingLog log;
        EXPECT_FALSE(runReadCommand(c.path, SummaryWording::Set, log)) << c.name;
        EXPECT_EQ(log.lines, (Lines{"Reading \"" + c.path + "\"", test::openFailed(code)}))
            << c.name << "\n" << test::describe(log.lines);
    }
}

}  // namespace
}  // namespace quellor
