/*
 * Finds wave input and output devices by product name, builds and recognizes the virtual audio
 * device's names, and reads or writes the current user's preferred recording device in the
 * registry. The lookups scan ids from 0 upward and return the first match, so duplicate names
 * resolve to the lowest id, and WAVE_MAPPER means none.
 */
#include "voice/AudioDevices.h"

#include "platform/registry/Registry.h"
#include "platform/text/NoCase.h"
#include "platform/trace/Trace.h"
#include "platform/wave/Wave.h"

namespace zo {
namespace {

constexpr std::string_view kSoundMapperKey = "Software\\Microsoft\\MultiMedia\\Sound Mapper\\";
constexpr std::string_view kRecordValue = "Record";

bool SameProductName(std::string_view a, std::string_view b) {
    // Stored product names keep one byte for the terminator, so a longer name is compared on the
    // same prefix that the device caps could hold.
    constexpr std::size_t kLimit = WaveDeviceCaps::kProductNameSize - 1;
    a = a.substr(0, kLimit);
    b = b.substr(0, kLimit);
    return EqualsNoCase(a, b);
}

template <typename Count, typename Caps>
int FindByName(std::string_view name, Count count, Caps caps) {
    // The count is read once; an id whose caps query fails is skipped, not treated as an end.
    const unsigned devices = count();
    for (unsigned id = 0; id < devices; ++id) {
        WaveDeviceCaps found;
        if (caps(static_cast<int>(id), found) == MMSYSERR_NOERROR &&
            SameProductName(found.productName, name)) {
            return static_cast<int>(id);
        }
    }
    return WAVE_MAPPER;
}

}  // namespace

std::string VirtualAudioDeviceName(unsigned number, int kind) {
    // Example: number 3 with kVirtualDeviceIn gives "... 3 In"; any other kind gives " Out".
    return std::string(kVirtualAudioDeviceBase) + " " + std::to_string(number) +
           (kind == kVirtualDeviceIn ? " In" : " Out");
}

int InputDeviceIdByName(std::string_view name) {
    return FindByName(name, WaveInDeviceCount, WaveInDeviceCaps);
}

int OutputDeviceIdByName(std::string_view name) {
    return FindByName(name, WaveOutDeviceCount, WaveOutDeviceCaps);
}

int VirtualAudioDeviceId(unsigned index, int kind) {
    // The index counts from 0 while the device names count from 1.
    const std::string name = VirtualAudioDeviceName(index + 1, kind);
    const int id =
        kind == kVirtualDeviceIn ? InputDeviceIdByName(name) : OutputDeviceIdByName(name);
    if (id == WAVE_MAPPER) {
        Trace("No virtual audio devices found");
    }
    return id;
}

std::string ReadPreferredRecordingDevice() {
    std::string value;
    // Any read failure, including a value longer than the limit, gives an empty string.
    if (Registry::Default().ReadString(RegistryHive::CurrentUser, kSoundMapperKey, kRecordValue,
                                       value, kRegistryReadLimit) != RegStatus::Success) {
        return {};
    }
    return value;
}

bool WritePreferredRecordingDevice(std::string_view name) {
    return Registry::Default().WriteString(RegistryHive::CurrentUser, kSoundMapperKey, kRecordValue,
                                           name) == RegStatus::Success;
}

bool IsVirtualAudioDeviceName(std::string_view name) {
    // substr clamps a shorter name, so a name shorter than the base compares as itself and fails.
    return EqualsNoCase(name.substr(0, kVirtualAudioDeviceBase.size()), kVirtualAudioDeviceBase);
}

std::string DesktopDefaultInputName() {
    WaveDeviceCaps caps;
    const int id = WaveInDefaultDevice();
    // WAVE_MAPPER from the default query means the sound system named no input.
    if (id == WAVE_MAPPER || WaveInDeviceCaps(id, caps) != MMSYSERR_NOERROR) {
        return {};
    }
    return caps.productName;
}

int FirstRealAudioInput(std::string& name) {
    const unsigned devices = WaveInDeviceCount();
    for (unsigned id = 0; id < devices; ++id) {
        WaveDeviceCaps caps;
        if (WaveInDeviceCaps(static_cast<int>(id), caps) == MMSYSERR_NOERROR &&
            caps.productName != kOwnMicrophoneFilterName) {
            name = caps.productName;
            return 1;
        }
    }
    return 0;
}

}  // namespace zo
