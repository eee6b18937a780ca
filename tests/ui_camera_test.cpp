// The preview's display graph against the real virtual camera: a picture
// pushed into the device module shows in the preview, as a video-call client
// would see it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "picture/PictureRoutines.h"
#include "platform/com/InprocModule.h"
#include "ui/PreviewCamera.h"
#include "voice/DeviceModule.h"

namespace zo {
namespace {

const std::string kBuild = ZO_BUILD_DIR;

TEST(PreviewCamera, ShowsWhatTheVirtualCameraSendsAndNothingWithoutIt) {
    const std::string tag = "ui-preview-" + std::to_string(getpid());
    const std::string folder = ::testing::TempDir() + tag + "/";
    std::filesystem::create_directories(folder);
    setenv("VX4SKYPE_REGISTRY_DIR", (folder + "registry").c_str(), 1);
    setenv("ZOVIRDEV_NAMESPACE", tag.c_str(), 1);
    setenv("VX4SKYPE_V4L2_DIR", (folder + "no-cameras").c_str(), 1);

    PreviewCamera preview;
    EXPECT_FALSE(preview.Start("ZoRazAro")) << "not registered yet: the preview stays empty";

    HRESULT loaded = E_FAIL;
    auto module = InprocModule::Load(kBuild + "/lib/ZoVirDev.so", &loaded);
    ASSERT_TRUE(module);
    ASSERT_EQ(module->RegisterServer(), S_OK);
    DeviceModule device;
    ASSERT_TRUE(device.Open(kBuild + "/lib/ZoVirDev.so"));

    // A picture in the frame's own format (24-bit) in one colour: blue 40,
    // green 160, red 220.
    ImageContext frame{};
    ASSERT_TRUE(pictureCreate(&frame, 320, 240, 1));
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* pixel = frame.pixels + y * frame.stride + x * 3;
            pixel[0] = 40;
            pixel[1] = 160;
            pixel[2] = 220;
        }
    }
    device.UpdateImage()(&frame, 0);

    ASSERT_TRUE(preview.Start("ZoRazAro"));
    QImage picture;
    int pictures = 0;
    QColor centre;
    // The camera's first pictures may predate the frame; the pushed frame
    // must show within a few.
    for (int i = 0; i < 500 && centre.red() < 100; ++i) {
        if (preview.LatestPicture(picture)) {
            ++pictures;
            centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(pictures, 0) << "no picture reached the preview";
    EXPECT_NEAR(centre.red(), 220, 4);
    EXPECT_NEAR(centre.green(), 160, 4);
    EXPECT_NEAR(centre.blue(), 40, 4);
    preview.Stop();
    EXPECT_FALSE(preview.LatestPicture(picture));
    pictureFree(&frame);
    module->UnregisterServer();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zo
