// The preview's display graph and the main window's face area against the
// real virtual camera: a picture pushed into the device module shows there,
// as a video-call client would see it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <QTest>

#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"
#include "picture/Picture.h"
#include "platform/com/InprocModule.h"
#include "ui/FacePictureView.h"
#include "ui/PreviewCamera.h"
#include "ui/QtView.h"
#include "voice/DeviceModule.h"

namespace zo {
namespace {

const std::string kBuild = ZO_BUILD_DIR;

// A picture in the frame's own format (24-bit) in one colour: blue 40,
// green 160, red 220.
Picture OneColourFrame() {
    Picture frame = Picture::Make(320, 240, kFormatBgr24);
    for (int y = 0; !frame.empty() && y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* pixel = frame.get()->pixels + y * frame.get()->stride + x * 3;
            pixel[0] = 40;
            pixel[1] = 160;
            pixel[2] = 220;
        }
    }
    return frame;
}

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

    Picture frame = OneColourFrame();
    ASSERT_FALSE(frame.empty());
    device.UpdateImage()(frame.get(), 0);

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
    module->UnregisterServer();
    std::filesystem::remove_all(folder);
}

// Live-camera mode as the controller drives it: the view is told the mode,
// and the live camera's frames reach the virtual camera.
// The controller's two uses of the camera button: at log-in without a camera
// (off, second image, disabled) and switching modes (selected and image
// follow the mode). The button looks selected only in live mode.
TEST(CameraButton, LooksSelectedOnlyInLiveMode) {
    TestApplication();
    QtView view;
    ASSERT_TRUE(view.CreateMainWindow({}, kBuild + "/bin/content"));
    const std::string camera(ToolButtonName(ToolButton::Camera));
    SkinWindow* window = view.mainWindow();

    view.SetButtonSelected(ToolButton::Camera, false);
    view.ShowCameraImage(1);
    view.SetButtonEnabled(ToolButton::Camera, false);
    EXPECT_EQ(window->IsSelected(camera), false) << "no camera: off and greyed";
    EXPECT_EQ(window->IsEnabled(camera), false);

    view.SetButtonEnabled(ToolButton::Camera, true);
    for (const bool live : {true, false}) {
        view.SetButtonSelected(ToolButton::Camera, live);
        view.ShowCameraImage(live ? 1 : 0);
        EXPECT_EQ(window->IsSelected(camera), live) << "live " << live;
    }
}

TEST(LiveCameraInTheFaceArea, ShowsTheVirtualCamerasPictureOnlyWhileLiveModeIsOn) {
    const std::string tag = "ui-live-" + std::to_string(getpid());
    const std::string folder = ::testing::TempDir() + tag + "/";
    std::filesystem::create_directories(folder);
    setenv("VX4SKYPE_REGISTRY_DIR", (folder + "registry").c_str(), 1);
    setenv("ZOVIRDEV_NAMESPACE", tag.c_str(), 1);
    setenv("VX4SKYPE_V4L2_DIR", (folder + "no-cameras").c_str(), 1);

    TestApplication();
    QtView view;
    ASSERT_TRUE(view.CreateMainWindow({}, kBuild + "/bin/content"));
    FacePictureView* area = view.facePicture();
    ASSERT_NE(area, nullptr);
    QImage face(320, 240, QImage::Format_RGB888);
    face.fill(QColor(30, 200, 60));
    view.SetFaceSource([&face](QImage& picture) {
        picture = face;
        return true;
    });
    auto centre = [area] {
        const QImage& picture = area->picture();
        return picture.isNull() ? QColor() : picture.pixelColor(picture.rect().center());
    };
    auto shows = [&centre](QColor colour) {
        return QTest::qWaitFor(
            [&] {
                const QColor got = centre();
                return got.isValid() && std::abs(got.red() - colour.red()) <= 4 &&
                       std::abs(got.green() - colour.green()) <= 4 &&
                       std::abs(got.blue() - colour.blue()) <= 4;
            },
            5000);
    };
    ASSERT_TRUE(shows(QColor(30, 200, 60))) << "the face";

    // Without the virtual camera, live mode leaves the area dark: the face
    // never stands in for the camera.
    view.ShowLivePicture(true);
    QTest::qWait(200);
    EXPECT_TRUE(area->picture().isNull());
    view.ShowLivePicture(false);
    ASSERT_TRUE(shows(QColor(30, 200, 60))) << "the face again";

    HRESULT loaded = E_FAIL;
    auto module = InprocModule::Load(kBuild + "/lib/ZoVirDev.so", &loaded);
    ASSERT_TRUE(module);
    ASSERT_EQ(module->RegisterServer(), S_OK);
    DeviceModule device;
    ASSERT_TRUE(device.Open(kBuild + "/lib/ZoVirDev.so"));
    // What the live camera sends.
    Picture frame = OneColourFrame();
    ASSERT_FALSE(frame.empty());
    device.UpdateImage()(frame.get(), 0);

    view.ShowLivePicture(true);
    EXPECT_TRUE(shows(QColor(220, 160, 40))) << "the camera";
    // A new face source while live mode is on waits for face mode.
    view.SetFaceSource([&face](QImage& picture) {
        picture = face;
        return true;
    });
    device.UpdateImage()(frame.get(), 0);
    QTest::qWait(200);
    EXPECT_TRUE(shows(QColor(220, 160, 40))) << "still the camera";
    view.ShowLivePicture(false);
    EXPECT_TRUE(shows(QColor(30, 200, 60))) << "the face after live mode";

    view.SetFaceSource(nullptr);
    module->UnregisterServer();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zo
