#include "tools/skype-sim/Scenario.h"

#include <charconv>
#include <chrono>
#include <thread>

#include "skype/SplitString.h"

namespace zo::sim {

namespace {

bool ToNumber(const std::string& text, long long& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc() && end == text.data() + text.size();
}

// 0 = done, 1 = expectation failed, 2 = bad step, 3 = quit.
int RunStep(const std::string& line, SimClient& client) {
    const auto parts = SplitString(line, " ", 1);
    const std::string& verb = parts[0];
    const std::string rest = parts.size() > 1 ? parts[1] : std::string();
    long long number = 0;
    if (verb == "send") {
        client.SendLine(rest);
        return 0;
    }
    if (verb == "send-from-main") {
        client.SendLineFromMain(rest);
        return 0;
    }
    if (verb == "log") {
        client.Log("NOTE", rest);
        return 0;
    }
    if (verb == "pause" && ToNumber(rest, number) && number >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(number));
        return 0;
    }
    if (verb == "expect" || verb == "wait-discover") {
        const auto args = SplitString(rest, " ", 1);
        if (!ToNumber(args[0], number) || number < 0) {
            return 2;
        }
        const auto timeout = std::chrono::milliseconds(number);
        const std::string pattern = args.size() > 1 ? args[1] : std::string();
        const bool met = verb == "expect" ? client.WaitForCommand(pattern, timeout)
                                          : client.WaitForDiscover(timeout);
        client.Log(met ? "EXPECT-MET" : "EXPECT-TIMEOUT",
                   verb == "expect" ? pattern : std::string("discover"));
        return met ? 0 : 1;
    }
    if (verb == "attach" && ToNumber(rest, number)) {
        client.SendAttach(number);
        return 0;
    }
    if (verb == "call") {
        const auto args = SplitString(rest, " ", 1);
        if (args.size() != 2) {
            return 2;
        }
        client.WithState([&](SimState& state) {
            if (args[1] == "INPROGRESS") {
                state.activeCalls.insert(args[0]);
            } else if (args[1] == "FINISHED" || args[1] == "FAILED" || args[1] == "REFUSED") {
                state.activeCalls.erase(args[0]);
            }
        });
        client.SendLine("CALL " + args[0] + " STATUS " + args[1]);
        return 0;
    }
    if (verb == "chat") {
        const auto args = SplitString(rest, " ", 2);
        if (args.size() != 3) {
            return 2;
        }
        client.WithState([&](SimState& state) { state.messages[args[0]] = {args[1], args[2]}; });
        client.SendLine("MESSAGE " + args[0] + " STATUS SENT");
        return 0;
    }
    if (verb == "close-api" && rest.empty()) {
        client.CloseApi();
        return 0;
    }
    if (verb == "open-api" && rest.empty()) {
        client.OpenApi();
        return 0;
    }
    if (verb == "quit" && rest.empty()) {
        return 3;
    }
    return 2;
}

}  // namespace

int PlayScenario(std::istream& steps, SimClient& client) {
    std::string line;
    int lineNumber = 0;
    while (std::getline(steps, line)) {
        ++lineNumber;
        const auto trimmed = SplitString(line, "\n", 0)[0];
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        const int outcome = RunStep(trimmed, client);
        if (outcome == 3) {
            client.Log("SCENARIO-END", "quit");
            client.Quit();
            return 0;
        }
        if (outcome != 0) {
            client.Log(outcome == 1 ? "SCENARIO-FAILED" : "SCENARIO-BAD-STEP",
                       std::to_string(lineNumber) + ": " + trimmed);
            return outcome;
        }
    }
    client.Log("SCENARIO-END");
    return 0;
}

}  // namespace zo::sim
