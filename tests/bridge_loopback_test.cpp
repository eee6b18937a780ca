// The camera bridge writing to a real v4l2loopback device, read back the way
// a V4L2 webcam program reads it. Runs only on a machine whose kernel has the
// device labelled "ZoRazAro"; elsewhere it says why it is skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>

#include "tests/bridge_KnownFrame.h"
#include "tests/bridge_PrivatePipeWire.h"
#include "tools/zovirdev-bridge/LoopbackWriter.h"

namespace zo::test {
namespace {

TEST(CameraBridgeLoopbackTest, AV4l2ProgramReadsTheKnownFrame) {
    std::optional<std::string> device = bridge::LoopbackWriter::FindDevice(
        "/sys/class/video4linux", "/dev", bridge::LoopbackWriter::kCardLabel);
    if (!device) {
        GTEST_SKIP() << "no v4l2loopback device labelled \"ZoRazAro\" on this machine (modprobe "
                        "v4l2loopback card_label=ZoRazAro exclusive_caps=1 makes one)";
    }
    const std::string nameSpace = "bridge-loopback" + std::to_string(getpid()) + "-";
    setenv("ZOVIRDEV_NAMESPACE", nameSpace.c_str(), 1);
    VirDevApi module;
    ASSERT_TRUE(module.Load()) << dlerror();
    WriteKnownFrame(module);
    const std::string log =
        ::testing::TempDir() + "bridge-loopback-" + std::to_string(getpid()) + ".log";
    ChildProcess bridge(
        {ZO_BUILD_DIR "/bin/zovirdev-bridge", "--no-pipewire", "--v4l2-device", *device},
        {"ZOVIRDEV_NAMESPACE=" + nameSpace}, log);

    // With exclusive_caps the device offers capture only once the bridge has
    // set its format; give it the time to.
    int fd = -1;
    v4l2_format format{};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd = open(device->c_str(), O_RDONLY | O_CLOEXEC);
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd >= 0 && ioctl(fd, VIDIOC_G_FMT, &format) == 0 &&
            format.fmt.pix.pixelformat == V4L2_PIX_FMT_YUYV) {
            break;
        }
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
        usleep(100'000);
    }
    ASSERT_GE(fd, 0) << "the device never offered YUYV capture\n" << ReadTextFile(log);
    EXPECT_EQ(format.fmt.pix.width, 320u);
    EXPECT_EQ(format.fmt.pix.height, 240u);
    std::vector<uint8_t> picture(format.fmt.pix.sizeimage);
    for (int frame = 0; frame < 3; ++frame) {
        pollfd ready{fd, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 10'000), 1) << "no picture came";
        ASSERT_EQ(read(fd, picture.data(), picture.size()), static_cast<ssize_t>(picture.size()));
    }
    close(fd);
    const std::vector<Probe> probes(std::begin(kProbes), std::end(kProbes));
    EXPECT_TRUE(ColoursMatch(picture, static_cast<int32_t>(format.fmt.pix.bytesperline),
                             PixelLayout::kYuyv, {320, 240}, probes));
    const int status = bridge.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace zo::test
