// Two processes changing the same profile at the same time must both keep every change.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/Profile.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

constexpr int kKeysPerProcess = 120;

std::string KeyName(int writer, int index) {
    return "writer" + std::to_string(writer) + "-" + std::to_string(index);
}

// Runs in a child process: waits until the parent opens the gate, then writes its
// keys one call at a time, alternating between a section both writers share and one
// of its own.
[[noreturn]] void Write(const std::string& path, int writer, int gate) {
    char go = 0;
    if (read(gate, &go, 1) != 1) {
        _exit(2);
    }
    for (int i = 0; i < kKeysPerProcess; ++i) {
        const std::string key = KeyName(writer, i);
        const std::string section = i % 2 == 0 ? "Shared" : "Writer" + std::to_string(writer);
        if (WritePrivateProfileString(section.c_str(), key.c_str(), key.c_str(), path) != 1) {
            _exit(1);
        }
    }
    _exit(0);
}

TEST(ProfileAcrossProcesses, SimultaneousWritersKeepEveryKey) {
    const zo::testing::TempFolder temp("zo-profile-processes");
    const std::string path = temp.File("pref.ini");

    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            Write(path, writer, gate[0]);
        }
        writers.push_back(child);
    }
    close(gate[0]);
    ASSERT_EQ(write(gate[1], "go", 2), 2);  // both start at once
    close(gate[1]);
    for (pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    int missing = 0;
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kKeysPerProcess; ++i) {
            const std::string key = KeyName(writer, i);
            const std::string section = i % 2 == 0 ? "Shared" : "Writer" + std::to_string(writer);
            char value[64] = {};
            GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, path);
            missing += key == value ? 0 : 1;
        }
    }
    EXPECT_EQ(missing, 0) << "changes lost between the two writers";
}

}  // namespace
}  // namespace zo
