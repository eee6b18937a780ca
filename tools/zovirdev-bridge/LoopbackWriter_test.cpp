#include "tools/zovirdev-bridge/LoopbackWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/TempFolder.h"

namespace zo::bridge {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    const fs::path& Root() const { return folder_.Path(); }

    // A device entry as the video4linux class folder has it.
    void Device(const std::string& entry, const std::string& name) {
        fs::create_directories(Root() / entry);
        std::ofstream(Root() / entry / "name") << name;
    }

private:
    zo::testing::TempFolder folder_{"zo-bridge"};
};

// The device is found by its label among other cameras, in numeric order;
// near-misses of the label and entries that are not video nodes do not count.
TEST(LoopbackWriterTest, FindsTheDeviceByItsLabel) {
    Folder sys;
    sys.Device("video0", "Integrated Camera: Integrated C\n");
    sys.Device("video2", "ZoRazAro2\n");
    sys.Device("vbi1", "ZoRazAro\n");
    sys.Device("video10", "ZoRazAro\n");
    sys.Device("video9", "ZoRazAro\n");
    sys.Device("video3", std::string(100, 'Z'));
    fs::create_directories(sys.Root() / "video4");
    EXPECT_EQ(LoopbackWriter::FindDevice(sys.Root(), "/dev", "ZoRazAro"), "/dev/video9");
    EXPECT_EQ(LoopbackWriter::FindDevice(sys.Root(), "/dev", "Nothing"), std::nullopt);
    EXPECT_EQ(LoopbackWriter::FindDevice(sys.Root() / "missing", "/dev", "ZoRazAro"), std::nullopt);
}

// Whatever the path names, only a V4L2 output device is taken, and the
// reason says which path failed.
TEST(LoopbackWriterTest, RefusesWhatIsNotAVideoOutputDevice) {
    Folder folder;
    const std::string file = folder.Root() / "plain";
    std::ofstream(file) << "not a device";
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {folder.Root() / "missing", "cannot open " + (folder.Root() / "missing").string()},
        {file, file + " is not a V4L2 device"},
        {"/dev/null", "/dev/null is not a V4L2 device"},
    };
    for (const Case& c : cases) {
        LoopbackWriter writer;
        std::string error;
        EXPECT_FALSE(writer.Open(c.path, {320, 240}, &error));
        EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
        EXPECT_FALSE(writer.IsOpen());
    }
}

}  // namespace
}  // namespace zo::bridge
