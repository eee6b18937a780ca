// Live-camera mode across processes: in this process the test camera feeds
// the camera graph and the frame sink, which write into the virtual camera;
// vcam-capture, another process, opens "ZoRazAro" like a video-call client
// and must see the test pattern upright, with its counter advancing.
#include <magick/MagickCore.h>

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "components/testcamera/TestPattern.h"
#include "platform/com/InprocModule.h"
#include "voice/CameraMode.h"
#include "voice/DeviceModule.h"

namespace zo {
namespace {

const std::string kBuild = ZO_BUILD_DIR;

// Runs a command of the build and gives what it printed; fails the test when it fails.
std::string RunTool(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return output;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << " said:\n" << output;
    return output;
}

std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

// The virtual camera's writer, counting the frames that reach it.
UpdateImageFn realUpdate = nullptr;
std::atomic<int> pushed{0};
void CountingUpdate(ImageContext* picture, std::uint8_t flip) {
    realUpdate(picture, flip);
    ++pushed;
}

// The counter of a saved picture, read upright; nothing when it is not the pattern.
std::optional<std::uint16_t> CounterOf(const std::string& png, int* width, int* height) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->filename, png.c_str(), MaxTextExtent);
    Image* image = ReadImage(info, exception);
    std::optional<std::uint16_t> counter;
    if (image != nullptr) {
        *width = static_cast<int>(image->columns);
        *height = static_cast<int>(image->rows);
        std::vector<std::uint8_t> bgr(image->columns * image->rows * 3);
        ExportImagePixels(image, 0, 0, image->columns, image->rows, "BGR", CharPixel, bgr.data(),
                          exception);
        CameraPicture picture{bgr.data(), *width * 3, *width, *height, false};
        counter = ReadTestPatternCounter(picture);
        DestroyImage(image);
    }
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
    return counter;
}

TEST(LiveCamera, TheTestCameraReachesAClientOfTheVirtualCameraUpright) {
    MagickCoreGenesis(nullptr, MagickFalse);
    const std::string tag = "camera-live-" + std::to_string(getpid());
    const std::string folder = ::testing::TempDir() + tag + "/";
    std::filesystem::create_directories(folder + "frames");
    setenv("VX4SKYPE_REGISTRY_DIR", (folder + "registry").c_str(), 1);
    setenv("ZOVIRDEV_NAMESPACE", tag.c_str(), 1);
    setenv("VX4SKYPE_V4L2_DIR", (folder + "no-cameras").c_str(), 1);

    // The device module is registered from here and stays loaded, as the
    // application keeps it; the test camera as a user registers it.
    HRESULT loaded = E_FAIL;
    std::unique_ptr<InprocModule> device = InprocModule::Load(kBuild + "/lib/ZoVirDev.so", &loaded);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->RegisterServer(), S_OK);
    RunTool(kBuild + "/bin/regsvr " + kBuild + "/lib/ZoTestCamera.so");
    EXPECT_EQ(RunTool(kBuild + "/bin/vcam-capture --list"), "ZoRazAro\nZo Test Camera\n");

    DeviceModule module;
    ASSERT_TRUE(module.Open(kBuild + "/lib/ZoVirDev.so"));
    realUpdate = module.UpdateImage();
    CameraFrameSink sink(&CountingUpdate);
    std::vector<std::pair<std::int32_t, std::int32_t>> options;
    auto setOption = [&](std::int32_t option, std::int32_t value) {
        options.emplace_back(option, value);
        return true;
    };
    {
        CameraGraph graph;
        const std::size_t threads = Entries("/proc/self/task");
        const std::size_t files = Entries("/proc/self/fd");
        ASSERT_TRUE(CameraModeOn(graph, sink, "Zo Test Camera", nullptr, setOption));
        for (int i = 0; i < 1000 && pushed < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(pushed.load(), 2) << "no camera frame reached the virtual camera";

        std::string report =
            RunTool(kBuild + "/bin/vcam-capture --device ZoRazAro --size 320x240 " +
                    "--frames 12 --out " + folder + "frames");
        EXPECT_NE(report.find("frames received: 12"), std::string::npos) << report;

        options.clear();
        CameraModeOff(graph, setOption, false, false, true);
        EXPECT_EQ(options, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                               {8003, 1}, {8001, 0}, {2, 0}}));
        EXPECT_EQ(Entries("/proc/self/task"), threads) << "a thread of the graph is left";
        EXPECT_EQ(Entries("/proc/self/fd"), files) << "a file of the graph is left open";
    }

    std::vector<std::uint16_t> counters;
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/frame_%04d.png", i);
        int width = 0, height = 0;
        std::optional<std::uint16_t> counter = CounterOf(folder + name, &width, &height);
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        ASSERT_TRUE(counter.has_value()) << name << " is not the test pattern, upright";
        counters.push_back(*counter);
    }
    for (std::size_t i = 1; i < counters.size(); ++i)
        EXPECT_GE(counters[i], counters[i - 1]) << "the counter never goes back";
    EXPECT_GT(counters.back(), counters.front()) << "the counter advances";

    MagickCoreTerminus();
    std::filesystem::remove_all(folder);
    // Objects of the device module may outlive this test; it stays loaded.
    static InprocModule* kept = device.release();
    (void)kept;
}

}  // namespace
}  // namespace zo
