#pragma once

#include <string>
#include <vector>

namespace zo::testing {

// The trace lines of one test of this test program, run in a process of its
// own whose traces go to a private file: the trace sink is chosen once per
// process, so a test that reads traces runs the test that writes them apart.
// `filter` names the test as --gtest_filter takes it. A run that does not end
// with status 0 fails the calling test; its lines are returned all the same.
std::vector<std::string> TraceLinesOfTest(const std::string& filter);

}  // namespace zo::testing
