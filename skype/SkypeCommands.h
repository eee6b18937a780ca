#pragma once

// The commands the application sends to Skype, composed from the word tables.

#include <string>
#include <string_view>
#include <vector>

namespace zo {

inline constexpr std::string_view kGetSkypeVersion = "GET SKYPEVERSION";
inline constexpr std::string_view kSearchActiveCalls = "SEARCH ACTIVECALLS";
inline constexpr std::string_view kGetCurrentUserHandle = "GET CURRENTUSERHANDLE";

// "GET " + the device word (kCmdAudioIn, kCmdAudioOut or kCmdVideoIn).
std::string GetDeviceCommand(int deviceIndex);
// "SET " + the device word + " " + the device name (which may be empty).
std::string SetDeviceCommand(int deviceIndex, std::string_view deviceName);
// "GET MESSAGE " + id + " " + the property word.
std::string GetMessagePropertyCommand(std::string_view messageId, int propertyIndex);
// "ALTER CALL <id> START_VIDEO_SEND" or "... STOP_VIDEO_SEND".
std::string VideoSendCommand(std::string_view callId, bool start);

// What the application asks right after Skype accepted it, in this order:
// version, the three devices, active calls, own handle.
std::vector<std::string> AttachQueryBurst();

}  // namespace zo
