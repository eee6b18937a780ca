/*
 * Drives SettingsWindow through its modal run with a fake System whose three functions read
 * record_, append to written_, and count opened_ while returning soundSettingsInstalled_. Each
 * test builds the window from the skin in the build output, queues its user actions with a
 * zero-delay timer so they run inside Run's wait, and then checks the returned code, the
 * SettingsChoice and the written devices. The cases cover confirming, each way out other than ok,
 * a remembered camera missing from the list, and the sound-settings button with and without the
 * desktop's settings.
 */
#include "ui/SettingsWindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"

namespace zo {
namespace {

// The skin is read from the build output; if it is missing there, window() is null and every test
// stops at its ASSERT_NE.
const std::string kSkinFolder = ZO_BUILD_DIR "/bin/content/";

class SettingsWindowTest : public ::testing::Test, public WithTestApplication {
protected:
    SettingsWindow::System Fake() {
        // The lambdas capture the fixture, so changing record_ or soundSettingsInstalled_ mid-test
        // changes what the window sees next.
        return {[this] { return record_; },
                [this](std::string_view name) {
                    written_.emplace_back(name);
                    return true;
                },
                [this] {
                    ++opened_;
                    return soundSettingsInstalled_;
                }};
    }
    // The chosen microphone equals record_, so "#selaud" and the microphone list start on the same
    // name.
    static SettingsChoice Choice() {
        SettingsChoice choice;
        choice.audioDevices = {"Built-in Microphone", "USB Headset Mono"};
        choice.videoDevices = {"Integrated Camera", "USB Webcam C270"};
        choice.audioDevice = "Built-in Microphone";
        choice.videoDevice = "USB Webcam C270";
        choice.callInAvatarMode = true;
        choice.autoStart = false;
        return choice;
    }
    // Runs the window, doing `user` once it waits.
    int Run(SettingsWindow& window, SettingsChoice& choice, std::function<void()> user) {
        // The zero-delay timer fires only once Run is waiting and handling messages, so `user`
        // acts on the shown window and must end the run itself.
        QTimer::singleShot(0, [&window, user] {
            EXPECT_TRUE(window.window()->isVisible());
            user();
        });
        return window.Run(choice);
    }

    std::string record_ = "Built-in Microphone";
    std::vector<std::string> written_;
    int opened_ = 0;
    bool soundSettingsInstalled_ = true;
};

TEST_F(SettingsWindowTest, ConfirmingReturnsTheChoicesAndStoresTheMicrophone) {
    SettingsWindow window(kSkinFolder, nullptr, Fake());
    ASSERT_NE(window.window(), nullptr);
    SettingsChoice choice = Choice();
    const int result = Run(window, choice, [&] {
        EXPECT_EQ(window.microphones()->currentText(), "Built-in Microphone");
        EXPECT_EQ(window.cameras()->currentText(), "USB Webcam C270");
        EXPECT_EQ(window.window()->IsSelected("%auto"), true);
        EXPECT_EQ(window.window()->IsSelected("%run"), false);
        EXPECT_EQ(window.window()->Text("#selaud"), "Built-in Microphone");
        // Index 1 is "USB Headset Mono" and index 0 "Integrated Camera"; both toggles are clicked,
        // so true becomes false and false becomes true in the checks after the run.
        window.microphones()->setCurrentIndex(1);
        window.cameras()->setCurrentIndex(0);
        QTest::mouseClick(window.window()->Child("%auto"), Qt::LeftButton);
        QTest::mouseClick(window.window()->Child("%run"), Qt::LeftButton);
        window.window()->ReportClick("ok");
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(choice.audioDevice, "USB Headset Mono");
    EXPECT_EQ(choice.videoDevice, "Integrated Camera");
    EXPECT_FALSE(choice.callInAvatarMode);
    EXPECT_TRUE(choice.autoStart);
    // Only ok writes, and it writes just the microphone, once.
    EXPECT_EQ(written_, std::vector<std::string>{"USB Headset Mono"});
    EXPECT_FALSE(window.window()->isVisible());
}

TEST_F(SettingsWindowTest, EveryWayOutButOkChangesNothing) {
    const std::vector<std::pair<std::string, std::function<void(SkinWindow&)>>> ways = {
        {"cancel", [](SkinWindow& w) { w.ReportClick("cancel"); }},
        {"exit", [](SkinWindow& w) { w.ReportClick("exit"); }},
        {"Escape", [](SkinWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](SkinWindow& w) { w.close(); }},
    };
    // A new window and fresh choice per way, so one way's changes cannot leak into the next;
    // written_ stays shared and must stay empty throughout.
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        SettingsWindow window(kSkinFolder, nullptr, Fake());
        ASSERT_NE(window.window(), nullptr);
        SettingsChoice choice = Choice();
        const int result = Run(window, choice, [&] {
            window.microphones()->setCurrentIndex(1);
            QTest::mouseClick(window.window()->Child("%run"), Qt::LeftButton);
            leave(*window.window());
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(choice.audioDevice, "Built-in Microphone");
        EXPECT_FALSE(choice.autoStart);
        EXPECT_TRUE(written_.empty());
    }
}

TEST_F(SettingsWindowTest, AChosenDeviceThatIsGoneIsKeptUntilTheUserPicksAnother) {
    SettingsWindow window(kSkinFolder, nullptr, Fake());
    ASSERT_NE(window.window(), nullptr);
    SettingsChoice choice = Choice();
    choice.videoDevice = "Unplugged Camera";
    const int result = Run(window, choice, [&] {
        EXPECT_EQ(window.cameras()->currentText(), "Unplugged Camera");
        // The two listed cameras plus the missing one, added so it can stay selected and be
        // returned unchanged on ok.
        EXPECT_EQ(window.cameras()->count(), 3);
        window.window()->ReportClick("ok");
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(choice.videoDevice, "Unplugged Camera");
}

TEST_F(SettingsWindowTest, TheSoundSettingsButtonShowsTheRecordingDeviceAsItChanges) {
    SettingsWindow window(kSkinFolder, nullptr, Fake());
    ASSERT_NE(window.window(), nullptr);
    SettingsChoice choice = Choice();
    Run(window, choice, [&] {
        EXPECT_FALSE(window.refreshing());
        window.window()->ReportClick("bt2");
        // A second click opens the settings again rather than being ignored, hence opened_ counts
        // 2.
        window.window()->ReportClick("bt2");
        EXPECT_EQ(opened_, 2);
        EXPECT_TRUE(window.refreshing());
        // A choice made in the sound settings shows on the page by itself.
        record_ = "USB Headset Mono";
        // The window refreshes every 500 ms; three seconds leaves room for a busy test machine.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.window()->Text("#selaud") == "USB Headset Mono"; }, 3000));
        window.window()->ReportClick("cancel");
    });
    EXPECT_FALSE(window.refreshing());

    // The second window is built after this change, so its openSoundSettings returns false and the
    // page reports that no settings exist.
    soundSettingsInstalled_ = false;
    SettingsWindow without(kSkinFolder, nullptr, Fake());
    Run(without, choice, [&] {
        without.window()->ReportClick("bt2");
        EXPECT_NE(without.window()->Text("#selaud")->find("no sound settings"), std::string::npos);
        without.window()->ReportClick("cancel");
    });
}

}  // namespace
}  // namespace zo
