#pragma once

#include <istream>
#include <string>

#include "tools/skype-sim/SimClient.h"

namespace zo::sim {

// Plays a scenario (the format is in README.md) step by step against the
// client, reading lines as they come, so a scenario may be fed live through a
// pipe. Returns 0 when every step succeeded, 1 when an expectation timed out
// (the scenario stops there), 2 for a line that is not a step. A "quit" step
// ends the client's loop.
int PlayScenario(std::istream& steps, SimClient& client);

// Reads a whole scenario without playing it: the number of steps, or -1 with
// the first line that is not a step described in *problem.
int CheckScenario(std::istream& steps, std::string* problem);

}  // namespace zo::sim
