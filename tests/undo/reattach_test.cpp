// A card attached again as another device: a card image on a loop device, its clips
// repaired, detached, attached on another loop device and mounted elsewhere. The clips
// now have another volume number. On ext4 the file system's own serial and the inode
// numbers stay, so their records are found as their own, silently; on FAT the inode
// numbers change too and the kernel keeps no serial of the card's, so they are found by
// the bytes their changes wrote, which undo says (undo_store.h). Either way undo --all
// puts every clip back. Needs root and loop devices; each file system is tried where the kernel
// has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "tests/support/avi_builder.h"
#include "tests/support/killed_command.h"
#include "tests/support/run_process.h"
#include "tests/support/test_support.h"

namespace quellor {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::runProcess;

const std::string kCli = QUELLOR_CLI_PATH;
const auto* const kStateHome = ::testing::AddGlobalTestEnvironment(new test::StateHome);

bool kernelHas(const std::string& type) {
    std::ifstream in("/proc/filesystems");
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= type.size() && line.compare(line.size() - type.size(), type.size(), type) == 0 &&
            (line.size() == type.size() || line[line.size() - type.size() - 1] == '\t')) {
            return true;
        }
    }
    return false;
}

// What was attached and mounted, detached and unmounted again whatever happens.
class Attached {
public:
    ~Attached() {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) runProcess({"umount", *it});
        for (const std::string& device : devices_) runProcess({"losetup", "-d", device});
    }
    std::string attach(const std::string& image) {
        const auto run = runProcess({"losetup", "-f", "--show", image});
        if (run.exitCode != 0) return {};
        std::string device = run.out.substr(0, run.out.find('\n'));
        devices_.push_back(device);
        return device;
    }
    bool mount(const std::string& device, const std::string& type, const std::string& at) {
        fs::create_directories(at);
        if (runProcess({"mount", "-t", type, device, at}).exitCode != 0) return false;
        mounts_.push_back(at);
        return true;
    }
    void unmount(const std::string& at) {
        runProcess({"umount", at});
        std::erase(mounts_, at);
    }
    void detach(const std::string& device) {
        runProcess({"losetup", "-d", device});
        std::erase(devices_, device);
    }

private:
    std::vector<std::string> devices_;
    std::vector<std::string> mounts_;
};

Bytes neverClosed(std::size_t frames, std::uint32_t video) {
    const test::BuiltAvi built = test::AviBuilder().video().audio().interleaved(frames, {video, 640}).withoutIdx1().build();
    Bytes bytes = built.bytes();
    test::putU32(bytes, 4, 0);
    test::putU32(bytes, built.layout.moviOffsets[0] + 4, 4);
    return bytes;
}

std::map<std::string, Bytes> bytesOf(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = test::readAll(entry.path().string());
    return files;
}

TEST(ReattachTest, UndoAllFindsEveryRecordOfACardAttachedAgainAsAnotherDevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "attaching a card image needs root";
    if (runProcess({"losetup", "--version"}).exitCode != 0) GTEST_SKIP() << "losetup is missing";
    struct Case {
        const char* type;
        std::vector<std::string> make;  // the image's file system made with this, the image last
        bool byBytes;                   // no identity survives: found by the bytes, and said so
    };
    const Case cases[] = {
        {"vfat", {"mkfs.vfat"}, true},
        {"ext4", {"mkfs.ext4", "-q"}, false},
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        if (!kernelHas(c.type)) {
            std::cout << c.type << ": not in this kernel (/proc/filesystems), not tried\n";
            continue;
        }
        test::TempDir dir;
        const std::string image = dir.file("card.img");
        { std::ofstream(image, std::ios::binary).close(); }
        fs::resize_file(image, 64u << 20);
        std::vector<std::string> make = c.make;
        make.push_back(image);
        const auto made = runProcess(make);
        if (made.exitCode != 0) {
            std::cout << c.type << ": " << make[0] << " is missing or failed, not tried: " << made.err << "\n";
            continue;
        }
        Attached attached;
        const std::string first = attached.attach(image);
        if (first.empty()) GTEST_SKIP() << "no loop device could be attached";
        ASSERT_TRUE(attached.mount(first, c.type, dir.file("first")));
        ++tried;
        const std::string card = dir.file("first") + "/DCIM";
        fs::create_directory(card);
        test::writeAll(card + "/A.avi", neverClosed(12, 1000));
        test::writeAll(card + "/B.avi", neverClosed(20, 1000));
        test::writeAll(card + "/C.avi", neverClosed(30, 1000));
        const std::map<std::string, Bytes> pristine = bytesOf(card);
        test::StateHome::clearRecords();
        const auto repair = runProcess({kCli, "repair", card + "/A.avi", card + "/B.avi", card + "/C.avi"});
        EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
        ASSERT_EQ(test::StateHome::records().size(), 3u) << repair.out;
        ASSERT_NE(bytesOf(card), pristine);

        // Attached again before the first goes, so that it is another device; mounted elsewhere.
        attached.unmount(dir.file("first"));
        const std::string second = attached.attach(image);
        ASSERT_FALSE(second.empty());
        ASSERT_NE(second, first);
        attached.detach(first);
        ASSERT_TRUE(attached.mount(second, c.type, dir.file("second")));
        const std::string again = dir.file("second") + "/DCIM";

        const auto undo = runProcess({kCli, "undo", "--all", again});
        EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
        EXPECT_EQ(undo.out.substr(undo.out.rfind("Summary")),
                  "Summary of 3 clips: 3 put back, 0 refused or failed, 0 without a record\n");
        for (const char* name : {"A.avi", "B.avi", "C.avi"}) {
            const bool found = undo.out.find("Undoing \"" + again + "/" + name + "\"\n   Its undo record ") != std::string::npos;
            EXPECT_EQ(found, c.byBytes) << undo.out;
            EXPECT_EQ(undo.out.find(" was found by the bytes its change wrote alone: it was made for \"" + card + "/" +
                                    name + "\" on a volume") != std::string::npos,
                      c.byBytes)
                << undo.out;
        }
        EXPECT_EQ(bytesOf(again), pristine) << "every clip byte for byte as before";
        EXPECT_TRUE(test::StateHome::records().empty());
        test::StateHome::clearRecords();
    }
    if (tried == 0) GTEST_SKIP() << "no card file system (vfat, ext4) could be made and mounted here";
}

}  // namespace
}  // namespace quellor
