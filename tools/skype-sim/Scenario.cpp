/*
 * Reads scenario text line by line, turns each line into a Step with ParseStep and, when playing,
 * runs it against a SimClient through RunStep. EachStepLine is shared by PlayScenario and
 * CheckScenario, so both skip the same blank and comment lines and number lines the same way. Step
 * outcomes travel as small integers: 0 go on, 1 an expectation not met, 2 a line that is not a
 * step, 3 quit. CheckScenario's callback uses -1 to stop. Each line is parsed just before it runs,
 * so when playing, a bad line is found only when it is reached.
 */
#include "tools/skype-sim/Scenario.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "skype/SplitString.h"

namespace zo::sim {

namespace {

// Requires the whole text to be a base-10 integer: empty text, "12ms", "+5" or a value beyond long
// long all fail.
bool ToNumber(const std::string& text, long long& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc() && end == text.data() + text.size();
}

// A line of a scenario, read: its verb, the number it carries (a pause, a
// time-out, an attach code) and its remaining words.
struct Step {
    std::string verb;
    long long number = 0;
    std::vector<std::string> args;
};

// The step a line holds, or nothing when it is not one.
std::optional<Step> ParseStep(const std::string& line) {
    // Splits off the first word as the verb and keeps the rest of the line, spaces included, in
    // parts[1].
    const auto parts = SplitString(line, " ", 1);
    Step step{parts[0], 0, {}};
    const std::string rest = parts.size() > 1 ? parts[1] : std::string();
    const std::string& verb = step.verb;
    // Text verbs take the rest of the line as it stands, which may be empty.
    if (verb == "send" || verb == "send-from-main" || verb == "log") {
        step.args = {rest};
        return step;
    }
    if (verb == "pause" || verb == "attach") {
        // Only a pause must be non-negative; an attach code may be negative.
        if (!ToNumber(rest, step.number) || (verb == "pause" && step.number < 0)) {
            return std::nullopt;
        }
        return step;
    }
    // For example, "expect 500 GET USER*" gives the number 500 and the pattern "GET USER*". A
    // wait-discover may leave the pattern out, which makes it empty.
    if (verb == "expect" || verb == "wait-discover") {
        const auto args = SplitString(rest, " ", 1);
        if (!ToNumber(args[0], step.number) || step.number < 0) {
            return std::nullopt;
        }
        step.args = {args.size() > 1 ? args[1] : std::string()};
        return step;
    }
    if (verb == "call" || verb == "chat") {
        // "call 12 INPROGRESS" gives an ID and a status; a chat gives three pieces. Extra words go
        // into the last piece, so "call 12 IN PROGRESS" is still accepted, with the status "IN
        // PROGRESS".
        step.args = SplitString(rest, " ", verb == "call" ? 1 : 2);
        if (step.args.size() != (verb == "call" ? 2u : 3u)) {
            return std::nullopt;
        }
        return step;
    }
    // These verbs take no argument; any text after them makes the line not a step.
    if ((verb == "close-api" || verb == "open-api" || verb == "quit") && rest.empty()) {
        return step;
    }
    return std::nullopt;
}

// Hands each line of the scenario that holds a step (without its line end;
// blank lines and comments are skipped) to `take` with its line number, as
// the lines come. Stops at the first line `take` answers with non-zero and
// gives that answer back; 0 at the end of the scenario.
template <class Take>
int EachStepLine(std::istream& steps, Take take) {
    std::string line;
    int lineNumber = 0;
    while (std::getline(steps, line)) {
        ++lineNumber;
        const std::string text = SplitString(line, "\n", 0)[0];
        // Only an empty line or a '#' in the first column is skipped; a line of spaces is handed
        // on.
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // lineNumber also counts skipped lines, so reported numbers match the scenario's own
        // lines.
        if (const int answer = take(lineNumber, text); answer != 0) {
            return answer;
        }
    }
    return 0;
}

// 0 = done, 1 = expectation failed, 3 = quit.
int RunStep(const Step& step, SimClient& client) {
    // Relies on a step from ParseStep, so args always has as many entries as the verb reads.
    const std::string& verb = step.verb;
    if (verb == "send") {
        client.SendLine(step.args[0]);
    } else if (verb == "send-from-main") {
        client.SendLineFromMain(step.args[0]);
    } else if (verb == "log") {
        client.Log("NOTE", step.args[0]);
    } else if (verb == "pause") {
        std::this_thread::sleep_for(std::chrono::milliseconds(step.number));
    } else if (verb == "expect" || verb == "wait-discover") {
        const auto timeout = std::chrono::milliseconds(step.number);
        const std::string& pattern = step.args[0];
        // A wait-discover ignores its pattern; both verbs log whether they were met before the
        // outcome is returned.
        const bool met = verb == "expect" ? client.WaitForCommand(pattern, timeout)
                                          : client.WaitForDiscover(timeout);
        client.Log(met ? "EXPECT-MET" : "EXPECT-TIMEOUT",
                   verb == "expect" ? pattern : std::string("discover"));
        return met ? 0 : 1;
    } else if (verb == "attach") {
        client.SendAttach(step.number);
    } else if (verb == "call") {
        const std::string& id = step.args[0];
        const std::string& status = step.args[1];
        // The simulated state changes before the status line goes out, so a command the client
        // sends in reaction already sees the call. Statuses other than those listed leave the set
        // as it is.
        client.WithState([&](SimState& state) {
            if (status == "INPROGRESS") {
                state.activeCalls.insert(id);
            } else if (status == "FINISHED" || status == "FAILED" || status == "REFUSED") {
                state.activeCalls.erase(id);
            }
        });
        client.SendLine("CALL " + id + " STATUS " + status);
    } else if (verb == "chat") {
        client.WithState([&](SimState& state) {
            // A later chat with the same ID overwrites the earlier entry.
            state.messages[step.args[0]] = {step.args[1], step.args[2]};
        });
        client.SendLine("MESSAGE " + step.args[0] + " STATUS SENT");
    } else if (verb == "close-api") {
        client.CloseApi();
    } else if (verb == "open-api") {
        client.OpenApi();
    } else if (verb == "quit") {
        // Quit is returned, not acted on, so reading stops and PlayScenario can log the end before
        // the client quits.
        return 3;
    }
    return 0;
}

}  // namespace

int PlayScenario(std::istream& steps, SimClient& client) {
    const int outcome = EachStepLine(steps, [&client](int lineNumber, const std::string& text) {
        const std::optional<Step> step = ParseStep(text);
        const int result = step ? RunStep(*step, client) : 2;
        // Both failures are non-zero, so either one also stops EachStepLine at this line.
        if (result == 1 || result == 2) {
            client.Log(result == 1 ? "SCENARIO-FAILED" : "SCENARIO-BAD-STEP",
                       std::to_string(lineNumber) + ": " + text);
        }
        return result;
    });
    // A quit counts as success for the caller.
    if (outcome == 3) {
        client.Log("SCENARIO-END", "quit");
        client.Quit();
        return 0;
    }
    if (outcome == 0) {
        client.Log("SCENARIO-END");
    }
    return outcome;
}

// A return of -1 comes only from a line that does not parse, so outcome 0 means every line is a
// step. For example, a blank line, a comment and "pause 10" give a count of 1.
int CheckScenario(std::istream& steps, std::string* problem) {
    int count = 0;
    const int outcome = EachStepLine(steps, [&](int lineNumber, const std::string& text) {
        if (!ParseStep(text)) {
            *problem = "line " + std::to_string(lineNumber) + " is not a step: " + text;
            return -1;
        }
        ++count;
        return 0;
    });
    return outcome == 0 ? count : -1;
}

}  // namespace zo::sim
