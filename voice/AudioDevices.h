#pragma once

#include <string>
#include <string_view>

namespace zo {

// The names of the virtual audio device: sound played into the output
// "Ze Dederur Avazi Didoro <n> Out" is heard on the input "... <n> In".
inline constexpr std::string_view kVirtualAudioDeviceBase = "Ze Dederur Avazi Didoro";
// The input that callers are told to use as their microphone.
inline constexpr std::string_view kVirtualMicrophoneName = "Ze Dederur Avazi Didoro 1 In";
// The capture filter of the product's own virtual microphone: never offered as
// a real microphone.
inline constexpr std::string_view kOwnMicrophoneFilterName = "DaRazOriva";

// Which side of the virtual device VirtualAudioDeviceId looks for.
inline constexpr int kVirtualDeviceOut = 1;
inline constexpr int kVirtualDeviceIn = 2;

// "Ze Dederur Avazi Didoro <number> In" or "... Out".
std::string VirtualAudioDeviceName(unsigned number, int kind);

// The id of the first device whose product name is the virtual name for
// index + 1 and that kind, letter case aside; -1 (with a trace) when none is.
int VirtualAudioDeviceId(unsigned index, int kind);

// The id of the first input (output) device whose product name equals the
// name, letter case aside; -1 when none does. Product names hold at most 31
// characters, so both sides are compared on their first 31.
int InputDeviceIdByName(std::string_view name);
int OutputDeviceIdByName(std::string_view name);

// The user's preferred recording device: the string value "Record" under
// "Software\Microsoft\MultiMedia\Sound Mapper\" of the current user. Empty
// when the key or value is missing or the value does not fit 260 bytes.
std::string ReadPreferredRecordingDevice();
// Returns whether the value was written; callers ignore a failure.
bool WritePreferredRecordingDevice(std::string_view name);

// Whether a product name is one of the virtual audio device's sides.
bool IsVirtualAudioDeviceName(std::string_view name);

// The product name of the input the desktop records from by default (its
// sound settings choose it); empty when the sound system names none.
std::string DesktopDefaultInputName();

// The name of the first audio input device that is not the product's own
// virtual microphone filter; returns 1, or 0 when there is none.
int FirstRealAudioInput(std::string& name);

}  // namespace zo
