// The camera bridge as a video-call program on Linux meets it: a private
// PipeWire daemon, the bridge program publishing the device module's frame,
// and a consumer stream of the test's own that links to the node and checks
// what arrives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "tests/bridge_Consumer.h"
#include "tests/bridge_KnownFrame.h"
#include "tests/bridge_PrivatePipeWire.h"

namespace zo::test {
namespace {

using namespace std::chrono_literals;

// The bridge's clock tick, 20 per second, in nanoseconds.
constexpr int64_t kTick = 50'000'000;

// The shortest step between the stamps of consecutive pictures.
int64_t ShortestStep(const std::vector<ReceivedPicture>& pictures) {
    int64_t shortest = INT64_MAX;
    for (size_t i = 1; i < pictures.size(); ++i) {
        shortest = std::min(shortest, pictures[i].pts - pictures[i - 1].pts);
    }
    return shortest;
}

class CameraBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<PrivatePipeWire>();
        if (!server_->Running()) {
            GTEST_SKIP() << "no private PipeWire daemon can start here: " << server_->Error();
        }
        for (const std::string& variable : server_->ClientEnvironment()) {
            const size_t equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
        }
        // The module reads its namespace once, when this process first loads
        // it; every test of the process shares that one.
        nameSpace_ = "bridge-test" + std::to_string(getpid()) + "-";
        setenv("ZOVIRDEV_NAMESPACE", nameSpace_.c_str(), 1);
        ASSERT_TRUE(module_.Load()) << dlerror();
        WriteKnownFrame(module_);
    }

    std::unique_ptr<ChildProcess> StartBridge() {
        std::vector<std::string> environment = server_->ClientEnvironment();
        environment.push_back("ZOVIRDEV_NAMESPACE=" + nameSpace_);
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{ZO_BUILD_DIR "/bin/zovirdev-bridge", "--no-v4l2"}, environment,
            BridgeLog());
    }
    std::string BridgeLog() const { return server_->Folder() + "/bridge.log"; }

    // Watches the camera until `count` pictures came in; empty (with a
    // failure) when it cannot.
    std::vector<ReceivedPicture> Watch(PixelLayout layout, FrameSize size, size_t count) {
        return Watch(layout, size, [count](const std::vector<ReceivedPicture>& pictures) {
            return pictures.size() >= count;
        });
    }
    // Watches the camera until the pictures that came in are `enough`; the
    // limit only ends a broken test.
    std::vector<ReceivedPicture> Watch(
        PixelLayout layout, FrameSize size,
        const std::function<bool(const std::vector<ReceivedPicture>&)>& enough) {
        PipeWireConsumer consumer(layout, size);
        std::string error;
        if (!consumer.Watch(20s, &error)) {
            ADD_FAILURE() << error << "\nbridge: " << ReadTextFile(BridgeLog());
            return {};
        }
        std::optional<CameraNode> camera = consumer.Camera();
        EXPECT_EQ(camera->mediaClass, "Video/Source");
        EXPECT_EQ(camera->description, "ZoRazAro");
        std::vector<ReceivedPicture> pictures = consumer.WaitForPictures(enough, 60s);
        EXPECT_TRUE(enough(pictures))
            << pictures.size() << " pictures; bridge: " << ReadTextFile(BridgeLog());
        return pictures;
    }

    std::unique_ptr<PrivatePipeWire> server_;
    std::string nameSpace_;
    VirDevApi module_;
};

// Each layout at each size the node offers: the pictures show the frame
// upright, with the layer blended, stamped on a 20-per-second clock.
TEST_F(CameraBridgeTest, PicturesArriveUprightWithTheLayerTwentyPerSecond) {
    std::unique_ptr<ChildProcess> bridge = StartBridge();
    struct Case {
        PixelLayout layout;
        FrameSize size;
    };
    const Case cases[] = {
        {PixelLayout::kYuyv, {320, 240}},
        {PixelLayout::kRgbx, {640, 480}},
        {PixelLayout::kBgrx, {320, 240}},
        {PixelLayout::kYuyv, {640, 480}},
    };
    const std::vector<Probe> probes(std::begin(kProbes), std::end(kProbes));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(bridge::LayoutName(c.layout)) + " " +
                     std::to_string(c.size.width));
        // At least 21 pictures, and on until two came one tick apart: a loaded
        // machine may skip ticks, so how long that takes is not judged. (The
        // consumer keeps every picture; 100 bound what it holds.)
        std::vector<ReceivedPicture> pictures =
            Watch(c.layout, c.size, [](const std::vector<ReceivedPicture>& got) {
                return got.size() >= 100 || (got.size() >= 21 && ShortestStep(got) == kTick);
            });
        ASSERT_GE(pictures.size(), 21u);
        EXPECT_TRUE(
            ColoursMatch(pictures.back().bytes, pictures.back().stride, c.layout, c.size, probes));
        // Stamps are times of the monotonic clock, never later than the
        // picture's arrival, on a 20-per-second grid: whole 50 ms steps (a
        // loaded machine may skip a tick, so steps of 100 ms and more occur,
        // but consecutive ticks show the grid itself).
        for (size_t i = 0; i < pictures.size(); ++i) {
            const int64_t arrived = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        pictures[i].arrived.time_since_epoch())
                                        .count();
            ASSERT_LE(pictures[i].pts, arrived) << "picture " << i;
            ASSERT_GT(pictures[i].pts, arrived - 10'000'000'000) << "picture " << i;
            if (i == 0) {
                continue;
            }
            const int64_t step = pictures[i].pts - pictures[i - 1].pts;
            ASSERT_GT(step, 0) << "picture " << i;
            ASSERT_EQ(step % kTick, 0) << "picture " << i << " step " << step;
            EXPECT_EQ(pictures[i].seq, pictures[i - 1].seq + 1);
        }
        EXPECT_EQ(ShortestStep(pictures), kTick);
    }
    EXPECT_TRUE(bridge->Running());
}

// The server goes away and comes back while the bridge runs (and the bridge
// starts before any server): the node comes back by itself, and shows what
// the frame holds now.
TEST_F(CameraBridgeTest, TheNodeComesBackWhenTheServerRestarts) {
    server_->Stop();
    std::unique_ptr<ChildProcess> bridge = StartBridge();
    ASSERT_TRUE(server_->Start()) << server_->Error();
    const std::vector<Probe> probes(std::begin(kProbes), std::end(kProbes));
    std::vector<ReceivedPicture> before = Watch(PixelLayout::kRgbx, {320, 240}, 3);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(ColoursMatch(before.back().bytes, before.back().stride, PixelLayout::kRgbx,
                             {320, 240}, probes));

    server_->Stop();
    ASSERT_TRUE(server_->Start()) << server_->Error();
    std::vector<uint8_t> frame = QuarteredFrame();
    for (size_t i = 0; i < frame.size(); i += 3) {
        std::swap(frame[i], frame[i + 2]);  // red and blue change places
    }
    WriteFrame(module_, frame);
    std::vector<ReceivedPicture> after = Watch(PixelLayout::kRgbx, {320, 240}, 3);
    ASSERT_FALSE(after.empty());
    const Rgb blueUnderYellow{(255 * 129) >> 8, (255 * 129) >> 8, 255 + ((0 - 255) * 129 >> 8)};
    EXPECT_TRUE(ColoursMatch(after.back().bytes, after.back().stride, PixelLayout::kRgbx,
                             {320, 240},
                             {{140, 100, kBlue},
                              {60, 50, blueUnderYellow},
                              {240, 60, kGreen},
                              {60, 180, kRed},
                              {240, 180, kWhite}}));
    EXPECT_TRUE(bridge->Running());
}

// SIGTERM while a consumer watches ends the bridge at once and cleanly.
TEST_F(CameraBridgeTest, SigtermEndsTheBridgeCleanly) {
    std::unique_ptr<ChildProcess> bridge = StartBridge();
    PipeWireConsumer consumer(PixelLayout::kYuyv, {320, 240});
    std::string error;
    ASSERT_TRUE(consumer.Watch(20s, &error)) << error;
    ASSERT_FALSE(consumer.WaitForPictures(2, 30s).empty());
    const int status = bridge->Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(ReadTextFile(BridgeLog()).find("zovirdev-bridge: stopped"), std::string::npos)
        << ReadTextFile(BridgeLog());
}

}  // namespace
}  // namespace zo::test
