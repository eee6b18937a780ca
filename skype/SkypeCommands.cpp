/*
 * Builds the outgoing command strings by joining fixed verbs with words from the SkypeNames
 * tables. The functions keep no state, and AttachQueryBurst fixes the order of the queries sent
 * after an attach.
 */
#include "skype/SkypeCommands.h"

#include "skype/SkypeNames.h"

namespace zo {

std::string GetDeviceCommand(int deviceIndex) {
    // An index outside the command table yields the empty word, so the result is then just "GET ".
    return "GET " + std::string(CommandName(deviceIndex));
}

std::string SetDeviceCommand(int deviceIndex, std::string_view deviceName) {
    return "SET " + std::string(CommandName(deviceIndex)) + " " + std::string(deviceName);
}

std::string GetMessagePropertyCommand(std::string_view messageId, int propertyIndex) {
    return "GET MESSAGE " + std::string(messageId) + " " + std::string(PropertyName(propertyIndex));
}

std::string VideoSendCommand(std::string_view callId, bool start) {
    return "ALTER CALL " + std::string(callId) + (start ? " START_VIDEO_SEND" : " STOP_VIDEO_SEND");
}

std::vector<std::string> AttachQueryBurst() {
    return {std::string(kGetSkypeVersion),   GetDeviceCommand(kCmdAudioIn),
            GetDeviceCommand(kCmdAudioOut),  GetDeviceCommand(kCmdVideoIn),
            std::string(kSearchActiveCalls), std::string(kGetCurrentUserHandle)};
}

}  // namespace zo
