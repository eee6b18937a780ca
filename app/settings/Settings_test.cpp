/*
 * Tests the preference store, the autostart records and the settings page's audio logic against
 * real files, a private registry folder and a simulated sound backend. A global environment points
 * the registry and the configuration folder into one temporary folder for the whole run. Each
 * preference test gets its own subfolder, named after the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/settings/AutoStart.h"
#include "app/settings/PreferenceStore.h"
#include "app/settings/SettingsPage.h"
#include "platform/profile/Profile.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/sim/SimBackend.h"
#include "testsupport/TempFolder.h"
#include "voice/AudioDevices.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// The registry and the configuration folder of the process are private to
// these tests.
class PrivateFolders : public ::testing::Environment {
public:
    // Runs once before the first test; the temporary folder lives until TearDown after the last
    // one.
    void SetUp() override {
        folder_ = std::make_unique<zo::testing::TempFolder>("app-settings");
        root_ = folder_->Path();
        fs::create_directories(root_ / "config");
        ::setenv("VX4SKYPE_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }
    static fs::path root_;

private:
    std::unique_ptr<zo::testing::TempFolder> folder_;
};
fs::path PrivateFolders::root_;
// gtest takes ownership of the environment; the pointer is kept only so that registration runs
// during static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name keeps each test's folder apart, so no pref.ini carries over from one
        // test to the next.
        folder_ =
            PrivateFolders::root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder_);
        path_ = (folder_ / "pref.ini").string();
    }
    void TearDown() override {
        // Owner permissions come back first, since one test leaves the folder read-only and
        // remove_all could not delete inside it.
        fs::permissions(folder_, fs::perms::owner_all);
        fs::remove_all(folder_);
    }
    fs::path folder_;
    std::string path_;
};

TEST_F(PreferenceStoreTest, FlagsReadOnlyExactOneOrZeroElseTheDefault) {
    struct Case {
        const char* stored;  // null: key missing
        int fallback;
        int expected;
    };
    // Only the exact texts "1" and "0" count: "2" with default 1 gives 1, "01" with default 0
    // gives 0, and "yes" gives the default.
    const Case cases[] = {{"1", 0, 1},   {"0", 1, 0},     {"2", 1, 1},    {"2", 0, 0},
                          {"yes", 0, 0}, {"10", 1, 1},    {"01", 0, 0},   {"", 1, 1},
                          {"-1", 0, 0},  {nullptr, 1, 1}, {nullptr, 0, 0}};
    PreferenceStore store;
    store.SetPath(path_);
    for (const Case& c : cases) {
        // Each case rewrites the same key before reading it, so the cases do not depend on one
        // another.
        ASSERT_EQ(WritePrivateProfileString("Preference", "RTSync", c.stored, path_), 1);
        EXPECT_EQ(store.ReadFlag(kPrefLipSync, c.fallback), c.expected)
            << (c.stored ? c.stored : "(missing)") << " default " << c.fallback;
    }
}

TEST_F(PreferenceStoreTest, WritesWaitForTheUserAndReadsFollowThePath) {
    PreferenceStore store;
    EXPECT_EQ(store.WriteInt(kPrefLipSync, 0), 0);  // no user yet
    EXPECT_EQ(store.ReadText(kPrefLastFace, "none"), "none");
    store.SetPath(path_);
    EXPECT_EQ(store.WriteInt(kPrefLipSync, 0), 0);  // path known, writing still off
    EXPECT_FALSE(fs::exists(path_));
    store.SetWritingEnabled(true);
    EXPECT_EQ(store.WriteInt(kPrefLipSync, 0), 1);
    EXPECT_EQ(store.WriteText(kPrefLastFace, "/faces/a b.vxm"), 1);
    EXPECT_EQ(store.ReadFlag(kPrefLipSync, 1), 0);
    EXPECT_EQ(store.ReadText(kPrefLastFace, ""), "/faces/a b.vxm");
    store.SetWritingEnabled(false);  // log-out
    EXPECT_EQ(store.WriteInt(kPrefLipSync, 1), 0);
    EXPECT_EQ(store.ReadFlag(kPrefLipSync, 1), 0);
}

TEST_F(PreferenceStoreTest, LongTextsAreCutAtTheReadLimit) {
    PreferenceStore store;
    store.SetPath(path_);
    store.SetWritingEnabled(true);
    ASSERT_EQ(store.WriteText(kPrefLastFace, std::string(2000, 'x')), 1);
    // A 2000-character value reads back as exactly 1023 characters: the buffer size less its
    // terminator.
    EXPECT_EQ(store.ReadText(kPrefLastFace, "").size(), PreferenceStore::kTextLimit);
}

TEST_F(PreferenceStoreTest, CorruptOrUnwritableFilesGiveDefaultsAndLoseNothing) {
    {
        std::ofstream out(path_, std::ios::binary);
        // The explicit length of 17 keeps the leading NUL byte, where a plain literal would end
        // the string.
        out << std::string("\0\xff\xfe[[[=\n\x01garbage", 17) << "\n[Preference\nRTSync==1\n";
    }
    PreferenceStore store;
    store.SetPath(path_);
    store.SetWritingEnabled(true);
    // The unclosed section header and the "==1" line are expected to give no exact "1", so the
    // default comes back.
    EXPECT_EQ(store.ReadFlag(kPrefLipSync, 1), 1);
    EXPECT_EQ(store.ReadText(kPrefVideoDevice, "cam"), "cam");

    ASSERT_EQ(store.WriteText(kPrefVideoDevice, "USB Camera"), 1);
    const std::string before = ReadAll(path_);
    if (::geteuid() != 0) {  // root writes through any permission
        // Without write permission on the folder, no replacement file can be made there; with the
        // file at 0444, it cannot be written in place either.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        ::chmod(path_.c_str(), 0444);
        EXPECT_EQ(store.WriteText(kPrefVideoDevice, "Other"), 0);
        EXPECT_EQ(ReadAll(path_), before);
        EXPECT_EQ(store.ReadText(kPrefVideoDevice, ""), "USB Camera");
    }
    // A path that cannot exist (a file used as a folder): reads give
    // defaults, writes fail.
    store.SetPath(path_ + "/pref.ini");
    EXPECT_EQ(store.ReadText(kPrefVideoDevice, "d"), "d");
    EXPECT_EQ(store.WriteInt(kPrefLipSync, 1), 0);
}

TEST(AutoStartTest, OnWritesBothEntriesThatStartHiddenAndOffRemovesThem) {
    // The space in the path checks that the Exec line keeps it inside quotes.
    const std::string exe = "/opt/my apps/VX4Skype";
    const std::string entry = AutoStartEntryPath();
    ASSERT_TRUE(SetAutoStart(true, exe));
    EXPECT_TRUE(AutoStartEnabled());
    const std::string text = ReadAll(entry);
    EXPECT_NE(text.find("Exec=\"/opt/my apps/VX4Skype\" iMode\n"), std::string::npos) << text;
    EXPECT_EQ(AutoStartCommand(exe), "\"/opt/my apps/VX4Skype\" iMode");

    ASSERT_TRUE(SetAutoStart(false, exe));
    EXPECT_FALSE(AutoStartEnabled());
    EXPECT_FALSE(fs::exists(entry));
    // Turning off when already off still succeeds, since the Run value is absent either way.
    EXPECT_TRUE(SetAutoStart(false, exe));  // already off
}

TEST(AutoStartTest, ExecLinesEscapeWhatTheDesktopEntryFormatReserves) {
    // The path holds a quote, a dollar sign, a backslash and a percent sign, one for each escape
    // rule.
    ASSERT_TRUE(SetAutoStart(true, "/a\"b$c\\d%e/VX4Skype"));
    const std::string text = ReadAll(AutoStartEntryPath());
    // In the file this reads /a, two backslashes and the quote, b, two backslashes and $, c, four
    // backslashes, d, %%, e.
    EXPECT_NE(text.find("Exec=\"/a\\\\\"b\\\\$c\\\\\\\\d%%e/VX4Skype\" iMode\n"), std::string::npos)
        << text;
    // The executable is not used when turning off, so an empty one is enough to clean up.
    ASSERT_TRUE(SetAutoStart(false, ""));
}

}  // namespace
}  // namespace zo

namespace zo {
namespace {

TEST(SettingsPageAudioTest, ConfirmingMakesTheChoiceTheSystemsRecordingDevice) {
    SettingsPageAudio page;
    EXPECT_EQ(page.Confirm("Desk Mic"), SettingsPageAudio::kConfirmed);
    EXPECT_EQ(page.SelectedDevice(), "Desk Mic");
    EXPECT_EQ(ReadPreferredRecordingDevice(), "Desk Mic");
    // A name the system cannot keep (over 260 bytes) is not shown back.
    EXPECT_EQ(page.Confirm(std::string(300, 'm')), SettingsPageAudio::kConfirmed);
    EXPECT_EQ(page.SelectedDevice(), "");
}

// What the user does in the desktop's sound settings after "bt2": on the
// simulated machine, two microphones and the product's virtual device.
TEST(SettingsPageAudioTest, AnInputChosenInTheDesktopsSoundSettingsIsShownAndKept) {
    // Three microphones plus one loopback pair, whose In side is the input the page must never
    // take.
    SimDeviceSet machine;
    machine.microphones = {
        {"Desk Mic", 48000, {}}, {"Headset Mic", 48000, {}}, {"USB Mic", 48000, {}}};
    machine.loopbacks = {{"Ze Dederur Avazi Didoro 1 Out", "Ze Dederur Avazi Didoro 1 In"}};
    // With a manual clock nothing changes on its own; the test sets each default device itself.
    auto desktop = std::make_shared<SimBackend>(SimBackend::Clock::Manual, machine);
    UseWaveBackend(desktop);
    // No sound settings program is found, as on a machine without one; the
    // page still follows the desktop's choice.
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (PrivateFolders::root_ / "no-programs").c_str(), 1);

    SettingsPageAudio page;
    page.Confirm("Desk Mic");
    ASSERT_TRUE(desktop->SetDefaultDevice(WaveDirection::In, "Headset Mic"));
    // Before OpenSoundSettings the page does not follow the desktop, so SelectedDevice only reads
    // the stored choice.
    EXPECT_EQ(page.SelectedDevice(), "Desk Mic")
        << "the desktop's default alone does not replace the user's choice";

    EXPECT_FALSE(page.OpenSoundSettings());
    // OpenSoundSettings records the current default, Headset Mic, even when it starts nothing, so
    // only a later change counts.
    EXPECT_EQ(page.SelectedDevice(), "Desk Mic") << "nothing chosen there yet";
    ASSERT_TRUE(desktop->SetDefaultDevice(WaveDirection::In, "USB Mic"));
    // USB Mic differs from the recorded default and is not virtual, so it is stored before being
    // read back.
    EXPECT_EQ(page.SelectedDevice(), "USB Mic");
    EXPECT_EQ(ReadPreferredRecordingDevice(), "USB Mic");

    ASSERT_TRUE(desktop->SetDefaultDevice(WaveDirection::In, "Ze Dederur Avazi Didoro 1 In"));
    // The virtual input is skipped but becomes the recorded default, so the stored choice stays
    // USB Mic.
    EXPECT_EQ(page.SelectedDevice(), "USB Mic") << "the voice would hear itself";
    page.Confirm("Desk Mic");
    // Confirm writes directly, and the default has not changed since the last tick, so the written
    // choice stands.
    EXPECT_EQ(page.SelectedDevice(), "Desk Mic") << "the page's own list still decides";

    ::setenv("PATH", path.c_str(), 1);
    UseWaveBackend(nullptr);
}

}  // namespace
}  // namespace zo
