/*
 * Tests the trace sink in forked children, because the variable is read once per process. Each
 * child sets or clears the variable, writes two lines and reports through its exit status whether
 * tracing was on.
 */
#include "platform/trace/Trace.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The sink reads its variable once per process, so each case runs in a child.
std::string TraceInChild(const char* target) {
    pid_t pid = fork();
    if (pid == 0) {
        if (target != nullptr) {
            setenv("VX4SKYPE_TRACE", target, 1);
        } else {
            unsetenv("VX4SKYPE_TRACE");
        }
        zo::Trace("first line");
        zo::Trace("~CSkypeVXDlg()");
        // _exit skips static destructors and stdio buffers, so the file must already hold each
        // line; the sink flushes on every write.
        _exit(zo::TraceEnabled() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1 ? "enabled" : "disabled";
}

TEST(Trace, WritesNothingUnlessRouted) {
    EXPECT_EQ(TraceInChild(nullptr), "disabled");
}

TEST(Trace, AppendsLinesToTheNamedFile) {
    const zo::testing::TempFolder folder("zo-trace");
    const std::string path = folder.File("trace.log");
    { std::ofstream(path) << "kept\n"; }
    EXPECT_EQ(TraceInChild(path.c_str()), "enabled");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "kept\nfirst line\n~CSkypeVXDlg()\n");
}

}  // namespace
