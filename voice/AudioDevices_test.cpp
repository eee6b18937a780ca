/*
 * Tests the device-name helpers against simulated device sets installed through the SimRig
 * fixture, with the process's registry moved to a temporary folder. Each test installs its own
 * inputs and outputs, and the expected ids follow the order of those lists.
 */
#include "voice/AudioDevices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <unistd.h>

#include "platform/registry/Registry.h"
#include "platform/wave/Wave.h"
#include "testsupport/SimRig.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

// The process's registry lives in a private folder for these tests.
class PrivateRegistry : public ::testing::Environment {
public:
    void SetUp() override {
        // Set once for the whole process; the overwrite flag 1 replaces any inherited value.
        folder_ = std::make_unique<zo::testing::TempFolder>("voice-registry");
        ::setenv("VX4SKYPE_REGISTRY_DIR", folder_->Path().c_str(), 1);
    }
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<zo::testing::TempFolder> folder_;
};
// Registered during static initialization so that it is set up before any test runs; gtest takes
// over the object.
const auto* const registryEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateRegistry);

class AudioDevicesTest : public testing::SimRig {
protected:
    void Devices(std::vector<std::string> inputs, std::vector<std::string> outputs) {
        SimDeviceSet set;
        for (auto& name : inputs) {
            // Every simulated microphone runs at 48000 Hz; the third field stays empty.
            set.microphones.push_back({name, 48000, {}});
        }
        for (auto& name : outputs) {
            set.speakers.push_back({name});
        }
        Install(std::move(set));
    }
};

TEST_F(AudioDevicesTest, VirtualDeviceNamesFollowTheirPattern) {
    EXPECT_EQ(VirtualAudioDeviceName(1, kVirtualDeviceIn), "Ze Dederur Avazi Didoro 1 In");
    EXPECT_EQ(VirtualAudioDeviceName(1, kVirtualDeviceOut), "Ze Dederur Avazi Didoro 1 Out");
    EXPECT_EQ(VirtualAudioDeviceName(12, kVirtualDeviceOut), "Ze Dederur Avazi Didoro 12 Out");
    EXPECT_EQ(VirtualAudioDeviceName(1, kVirtualDeviceIn), kVirtualMicrophoneName);
}

TEST_F(AudioDevicesTest, LookupsIgnoreCaseAndTakeTheLowestId) {
    Devices({"Built-in Mic", "ZE DEDERUR AVAZI DIDORO 1 IN", "USB Headset", "usb headset"},
            {"Speakers", "ze dederur avazi didoro 1 out", "Ze Dederur Avazi Didoro 1 Out"});
    // The lower-case name at id 1 wins over the exact-case name at id 2, because case is ignored
    // and the lowest id is returned.
    EXPECT_EQ(VirtualAudioDeviceId(0, kVirtualDeviceOut), 1);
    EXPECT_EQ(VirtualAudioDeviceId(0, kVirtualDeviceIn), 1);
    // Index 1 asks for device number 2, which is not installed.
    EXPECT_EQ(VirtualAudioDeviceId(1, kVirtualDeviceIn), -1) << "there is no device number 2";
    // "USB Headset" at id 2 matches before "usb headset" at id 3.
    EXPECT_EQ(InputDeviceIdByName("usb HEADSET"), 2);
    EXPECT_EQ(InputDeviceIdByName("Speakers"), -1) << "outputs are not inputs";
    // No installed device has an empty product name.
    EXPECT_EQ(InputDeviceIdByName(""), -1);
}

TEST_F(AudioDevicesTest, LongProductNamesCompareOnTheirFirst31Characters) {
    const std::string longName = "Microphone Array (Realistic Audio Devices 2000)";
    Devices({longName}, {});
    WaveDeviceCaps caps;
    ASSERT_EQ(WaveInDeviceCaps(0, caps), MMSYSERR_NOERROR);
    // The caps hold only the first 31 characters of the 47-character name.
    EXPECT_EQ(std::string(caps.productName), longName.substr(0, 31));
    EXPECT_EQ(InputDeviceIdByName(caps.productName), 0);
    // The full name is cut to 31 characters before the comparison, so it still matches id 0.
    EXPECT_EQ(InputDeviceIdByName(longName), 0);
    // Thirty characters differ from the 31 stored, so there is no match.
    EXPECT_EQ(InputDeviceIdByName(longName.substr(0, 30)), -1);
}

TEST_F(AudioDevicesTest, PreferredRecordingDeviceRoundTripsAndTooLongReadsEmpty) {
    Devices({}, {});
    ASSERT_TRUE(WritePreferredRecordingDevice("USB Headset"));
    EXPECT_EQ(ReadPreferredRecordingDevice(), "USB Headset");
    ASSERT_TRUE(WritePreferredRecordingDevice(std::string(259, 'x')));
    // 259 characters plus the terminator make 260 bytes, exactly the read limit.
    EXPECT_EQ(ReadPreferredRecordingDevice(), std::string(259, 'x')) << "259 + terminator fits";
    ASSERT_TRUE(WritePreferredRecordingDevice(std::string(300, 'x')));
    // The 300-character write succeeds, but the read exceeds the limit and gives empty.
    EXPECT_EQ(ReadPreferredRecordingDevice(), "");
    // Deleting a parent tree removes the Sound Mapper key itself.
    ASSERT_EQ(Registry::Default().DeleteTree(RegistryHive::CurrentUser, "Software\\Microsoft"),
              RegStatus::Success);
    EXPECT_EQ(ReadPreferredRecordingDevice(), "") << "missing key";
}

TEST_F(AudioDevicesTest, FirstRealAudioInputSkipsTheProductsOwnMicrophone) {
    std::string name = "unchanged";
    Devices({"DaRazOriva"}, {});
    EXPECT_EQ(FirstRealAudioInput(name), 0);
    // A failed search leaves the caller's string untouched.
    EXPECT_EQ(name, "unchanged");
    Devices({"DaRazOriva", "daRazOriva", "Built-in Mic"}, {});
    EXPECT_EQ(FirstRealAudioInput(name), 1);
    // The first entry is skipped only because it matches exactly; the lower-case variant at id 1
    // is returned.
    EXPECT_EQ(name, "daRazOriva") << "only the exact name is the product's own";
    Devices({}, {});
    EXPECT_EQ(FirstRealAudioInput(name), 0);
}

}  // namespace
}  // namespace zo
