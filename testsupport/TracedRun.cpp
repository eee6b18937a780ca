/*
 * Runs one test of this same program again in a forked child, waits for it, and returns the lines
 * of the trace file. The child's traces go to a file in a private temp folder, named through
 * VX4SKYPE_TRACE.
 */
#include "testsupport/TracedRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "testsupport/TempFolder.h"

namespace zo::testing {

std::vector<std::string> TraceLinesOfTest(const std::string& filter) {
    const TempFolder folder("traced-run");
    const std::string traceFile = folder.File("trace.txt");
    const std::string filterArgument = "--gtest_filter=" + filter;
    const pid_t child = ::fork();
    // The child re-executes its own binary through /proc/self/exe with only the filter argument.
    // Exit code 127 marks an exec that failed.
    if (child == 0) {
        ::setenv("VX4SKYPE_TRACE", traceFile.c_str(), 1);
        ::execl("/proc/self/exe", "traced-run", filterArgument.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // A failed fork or wait, or an abnormal or non-zero end, adds a non-fatal failure, so the
    // trace file is still read afterwards.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << filter << " could not be run in a process of its own";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << filter << " ended with status " << status;
    }
    std::vector<std::string> lines;
    std::ifstream in(traceFile);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace zo::testing
