#pragma once

// What the simulated Skype client knows and how it answers commands, as the
// Skype Desktop API does: one reply line per command.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace zo::sim {

struct SimState {
    std::string version = "2.5.0.154";
    std::string userHandle = "echo123";
    std::string audioIn = "Built-in Microphone";
    std::string audioOut = "Built-in Speakers";
    std::string videoIn = "Built-in Camera";
    std::set<std::string> activeCalls;  // Ids of calls in progress.
    struct Chat {
        std::string partner;
        std::string body;
    };
    std::map<std::string, Chat> messages;  // By message id.
};

// The reply to one command; changes the state for SET commands.
std::string AnswerCommand(SimState& state, std::string_view command);

// "12, 15": the active calls as SEARCH ACTIVECALLS lists them.
std::string ActiveCallList(const SimState& state);

}  // namespace zo::sim
