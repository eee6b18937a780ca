// The machine's cameras, and the frame conversion on buffers a camera could
// deliver. Agreement with another decoder is tested in tests/camera_*.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/SampleSink.h"
#include "platform/dshow/v4l2/FrameConversion.h"
#include "platform/dshow/v4l2/V4L2Camera.h"
#include "platform/dshow/v4l2/V4L2Source.h"

namespace zo {
namespace {

// Reads a fuzz seed from the source tree and drops its 8-byte header, leaving the camera's bytes.
// A missing or too-short file gives an empty vector, which the tests assert against.
std::vector<std::uint8_t> Seed(const char* name) {
    std::ifstream file(std::string(ZO_SOURCE_DIR) + "/platform/dshow/v4l2/fuzz/seeds/" + name,
                       std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // The fuzz seeds start with 8 bytes that describe the frame.
    return bytes.size() > 8 ? std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end())
                            : std::vector<std::uint8_t>{};
}

// Rows are rounded up to 4 bytes (width 5: 15 → 16 bytes). The buffer is filled with 0xA5, so
// Untouched can tell whether a conversion wrote anything.
struct Picture {
    std::vector<std::uint8_t> bytes;
    CameraPicture view;
    Picture(std::int32_t width, std::int32_t height) {
        std::int32_t stride = (width * 3 + 3) / 4 * 4;
        bytes.assign(static_cast<std::size_t>(stride * height), 0xA5);
        view = {bytes.data(), stride, width, height, true};
    }
    bool Untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xA5; });
    }
};

TEST(FrameConversion, RefusesYuyvFramesThatDoNotHoldTheirPicture) {
    struct Case {
        const char* what;
        std::int32_t width, height, bytesPerLine;
        std::size_t length;
        bool converts;
    };
    // Lengths follow from size and row length. 6×4 at 12 bytes a row needs 48, and 7 pixels take
    // 14 bytes a row. Padded rows need 16 × 2 for the first two rows plus 10 for the last, 42 in
    // all, so the last row need not carry its padding.
    const Case cases[] = {
        {"whole", 6, 4, 12, 48, true},
        {"odd width, rows of 2 bytes a pixel", 7, 3, 14, 42, true},
        {"padded rows, last row unpadded", 5, 3, 16, 16 * 2 + 10, true},
        {"one byte short", 6, 4, 12, 47, false},
        {"rows shorter than the width", 6, 4, 10, 48, false},
        {"zero height", 6, 0, 12, 48, false},
        {"negative width", -6, 4, 12, 48, false},
    };
    std::vector<std::uint8_t> frame(64, 0x80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is sized for at least 1×1 before the bad width or height is set, so a refused
        // frame has real memory to leave untouched.
        Picture picture(std::max(c.width, 1), std::max(c.height, 1));
        picture.view.width = c.width;
        picture.view.height = c.height;
        EXPECT_EQ(ConvertYuyvFrame(frame.data(), c.length, c.bytesPerLine, YuvRange::kVideo,
                                   picture.view),
                  c.converts);
        if (!c.converts) {
            EXPECT_TRUE(picture.Untouched());
        }
    }
}

TEST(FrameConversion, YuyvGreyLevelsAndRangesAreExact) {
    // Y 16 and 235 are black and white in the video range; 0 and 255 in the full one.
    const std::uint8_t frame[] = {16, 128, 235, 128, 0, 128, 255, 128};
    // Cb and Cr at 128 carry no colour, so each pixel is grey. The video range stretches 16 → 0
    // and 235 → 255 and clips values outside those, while the full range keeps each value. A
    // 4-pixel row is 12 bytes with no padding.
    Picture video(4, 1), full(4, 1);
    ASSERT_TRUE(ConvertYuyvFrame(frame, sizeof frame, 8, YuvRange::kVideo, video.view));
    ASSERT_TRUE(ConvertYuyvFrame(frame, sizeof frame, 8, YuvRange::kFull, full.view));
    EXPECT_EQ(std::vector<std::uint8_t>(video.bytes.begin(), video.bytes.begin() + 12),
              (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(std::vector<std::uint8_t>(full.bytes.begin(), full.bytes.begin() + 12),
              (std::vector<std::uint8_t>{16, 16, 16, 235, 235, 235, 0, 0, 0, 255, 255, 255}));
}

TEST(FrameConversion, RefusesDamagedAndMismatchedMotionJpeg) {
    std::vector<std::uint8_t> jpeg = Seed("mjpeg-16x8");
    std::vector<std::uint8_t> truncated = Seed("mjpeg-16x8-truncated");
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(truncated.empty());
    std::vector<std::uint8_t> garbage(jpeg.size(), 0x42);
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* data;
        std::int32_t width, height;
        bool converts;
    };
    // The garbage case has the real frame's length, so only its content can make it fail. A failed
    // decode is not checked for an untouched picture, because a JPEG may fill part of the picture
    // before failing.
    const Case cases[] = {
        {"whole", &jpeg, 16, 8, true},
        {"cut in half", &truncated, 16, 8, false},
        {"another size", &jpeg, 16, 9, false},
        {"not a JPEG", &garbage, 16, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture(c.width, c.height);
        EXPECT_EQ(ConvertMjpegFrame(c.data->data(), c.data->size(), picture.view), c.converts);
        if (c.converts) {
            EXPECT_FALSE(picture.Untouched());
        }
    }
}

TEST(V4L2Cameras, OnlyCaptureNodesAreListedFromTheChosenFolder) {
    // A folder per process keeps parallel runs apart. video0 is an ordinary file, so it opens but
    // VIDIOC_QUERYCAP fails; video-notes is dropped by its name.
    std::string folder = ::testing::TempDir() + "v4l2-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/video0") << "not a device";
    std::ofstream(folder + "/video-notes") << "";
    setenv("VX4SKYPE_V4L2_DIR", folder.c_str(), 1);
    EXPECT_TRUE(ListV4L2Cameras().empty());
    EXPECT_TRUE(ProbeV4L2Modes(folder + "/video0").empty());
    EXPECT_FALSE(V4L2Source::Open(folder + "/video0", "x"));
    // A folder that does not exist gives an empty list, not an error.
    setenv("VX4SKYPE_V4L2_DIR", (folder + "/missing").c_str(), 1);
    EXPECT_TRUE(ListV4L2Cameras().empty());
    unsetenv("VX4SKYPE_V4L2_DIR");
    std::filesystem::remove_all(folder);
}

TEST(V4L2Cameras, TheFirstCameraOfTheMachineStreamsPictures) {
    std::vector<V4L2DeviceInfo> cameras = ListV4L2Cameras();
    if (cameras.empty())
        GTEST_SKIP() << "this machine has no V4L2 capture device (no /dev/video* that captures)";
    RegisterMediaClasses();
    ComPtr<IBaseFilter> camera = V4L2Source::Open(cameras[0].path, cameras[0].card);
    ASSERT_TRUE(camera) << cameras[0].path << " offers no size in 4:2:2 or Motion-JPEG";

    std::mutex mutex;
    std::condition_variable arrived;
    int frames = 0;
    std::int32_t width = 0;
    // The callback runs on the streaming thread, so the frame count and width are shared under the
    // mutex, and the waiter is woken on each sample.
    auto sink = ComPtr<SampleSink>::Adopt(
        new SampleSink(nullptr, [&](IMediaSample*, const CMediaType& type) {
            std::lock_guard lock(mutex);
            ++frames;
            width = type.VideoInfo()->bmiHeader.biWidth;
            arrived.notify_all();
        }));
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
    graph->AddFilter(camera.Get(), "Cap");
    graph->AddFilter(sink.Get(), "Sink");
    ComPtr<IPin> capture;
    camera->FindPin("Capture", capture.Put());
    ASSERT_EQ(graph->Connect(capture.Get(), sink->InputPin()), S_OK);
    auto control = graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    {
        std::unique_lock lock(mutex);
        // Waits up to 10 seconds for three frames, so a camera that sends one frame and then
        // stalls still fails.
        EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return frames >= 3; }))
            << cameras[0].card << " sent no pictures";
    }
    control->Stop();
    EXPECT_GT(width, 0);
}

}  // namespace
}  // namespace zo
