/*
 * Answers one Skype API command line against a SimState and returns the single reply line. The
 * command is split into words, and the first word, usually with the second, picks a branch. The
 * only change to the state comes from SET on a device, which writes into the state. Any command
 * that matches no branch, including one with the wrong word count, gets "ERROR 2 Unknown command".
 * DeviceOf lets GET and SET on the three device words share one branch.
 */
#include "tools/skype-sim/SimCommands.h"

#include <vector>

#include "skype/SplitString.h"

namespace zo::sim {

namespace {

// Returns a pointer into the given state, so a SET writes straight into the caller's SimState; any
// other word gives nullptr, which the caller reads as "not a device command".
std::string* DeviceOf(SimState& state, std::string_view word) {
    if (word == "AUDIO_IN") {
        return &state.audioIn;
    }
    if (word == "AUDIO_OUT") {
        return &state.audioOut;
    }
    if (word == "VIDEO_IN") {
        return &state.videoIn;
    }
    return nullptr;
}

}  // namespace

std::string ActiveCallList(const SimState& state) {
    std::string list;
    for (const auto& id : state.activeCalls) {
        // Puts ", " only between ids, e.g. {"12","15"} gives "12, 15". The set keeps string order,
        // so "15" comes before "9". No calls gives "", and the reply is then "CALLS " with a
        // trailing space.
        list += (list.empty() ? "" : ", ") + id;
    }
    return list;
}

std::string AnswerCommand(SimState& state, std::string_view command) {
    const auto words = SplitString(command, " ", 0);
    // Out-of-range indexes give an empty string, so short commands such as a bare "GET" compare
    // safely and fall through to the error reply.
    const auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    const std::string verb = word(0);
    if (verb == "PING") {
        return "PONG";
    }
    if (verb == "GET" && word(1) == "SKYPEVERSION") {
        return "SKYPEVERSION " + state.version;
    }
    if (verb == "GET" && word(1) == "CURRENTUSERHANDLE") {
        return "CURRENTUSERHANDLE " + state.userHandle;
    }
    if (verb == "SEARCH" && word(1) == "ACTIVECALLS") {
        return "CALLS " + ActiveCallList(state);
    }
    if ((verb == "GET" || verb == "SET") && DeviceOf(state, word(1)) != nullptr) {
        std::string* device = DeviceOf(state, word(1));
        if (verb == "SET") {
            // The name is everything after the device word, inner spaces kept.
            const auto parts = SplitString(command, " ", 2);
            *device = parts.size() > 2 ? parts[2] : std::string();
        }
        // GET and SET both reply with the value now stored, e.g. "SET AUDIO_IN USB Mic" stores
        // "USB Mic" and answers "AUDIO_IN USB Mic".
        return word(1) + " " + *device;
    }
    // Needs exactly four words; a fifth word makes the command skip this branch and end as an
    // unknown command.
    if (verb == "GET" && word(1) == "MESSAGE" && words.size() == 4) {
        auto found = state.messages.find(word(2));
        if (found == state.messages.end()) {
            return "ERROR 14 Invalid message id";
        }
        if (word(3) == "BODY") {
            return "MESSAGE " + word(2) + " BODY " + found->second.body;
        }
        if (word(3) == "PARTNER_HANDLE") {
            return "MESSAGE " + word(2) + " PARTNER_HANDLE " + found->second.partner;
        }
        return "ERROR 15 Invalid property";
    }
    if (verb == "GET" && word(1) == "USER" && words.size() == 4) {
        // Answers any property with the handle itself, e.g. "GET USER bob FULLNAME" gives "USER
        // bob FULLNAME bob".
        return "USER " + word(2) + " " + word(3) + " " + word(2);
    }
    if (verb == "ALTER" && word(1) == "CALL" && words.size() == 4 &&
        (word(3) == "START_VIDEO_SEND" || word(3) == "STOP_VIDEO_SEND")) {
        // Only ids in activeCalls are accepted; the reply echoes the command, which stands for
        // success.
        if (!state.activeCalls.contains(word(2))) {
            return "ERROR 11 Invalid call id";
        }
        return "ALTER CALL " + word(2) + " " + word(3);
    }
    return "ERROR 2 Unknown command";
}

}  // namespace zo::sim
