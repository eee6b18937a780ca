// Two processes changing the same hive at the same time must both keep every change.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

constexpr int kValuesPerProcess = 150;
constexpr const char* kSharedKey = "Software\\Kestovan\\Mumbry for Skype\\2.0";

std::string ValueName(int writer, int index) {
    return "writer" + std::to_string(writer) + "-" + std::to_string(index);
}

// Runs in a child process: waits until the parent opens the gate, then writes its
// values one call at a time, alternating between a key both writers share and a key
// of its own that it creates on the way.
[[noreturn]] void Write(const std::string& folder, int writer, int gate) {
    char go = 0;
    if (read(gate, &go, 1) != 1) {
        _exit(2);
    }
    Registry registry(folder);
    for (int i = 0; i < kValuesPerProcess; ++i) {
        std::string name = ValueName(writer, i);
        std::string key =
            i % 2 == 0 ? std::string(kSharedKey) : "Software\\Writer" + std::to_string(writer);
        if (registry.WriteString(RegistryHive::CurrentUser, key, name, name) !=
            RegStatus::Success) {
            _exit(1);
        }
    }
    _exit(0);
}

TEST(RegistryAcrossProcesses, SimultaneousWritersKeepEveryValue) {
    const zo::testing::TempFolder temp("zo-registry-processes");
    const std::string folder = temp.Path().string() + "/";

    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(gate[1]);
            Write(folder, writer, gate[0]);
        }
        writers.push_back(child);
    }
    close(gate[0]);
    // Both children are waiting on the gate: open it for both at once.
    ASSERT_EQ(write(gate[1], "gg", 2), 2);
    close(gate[1]);
    for (pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer saw a failure";
    }

    Registry registry(folder);
    int missing = 0;
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kValuesPerProcess; ++i) {
            std::string name = ValueName(writer, i);
            std::string key =
                i % 2 == 0 ? std::string(kSharedKey) : "Software\\Writer" + std::to_string(writer);
            std::string value;
            if (registry.ReadString(RegistryHive::CurrentUser, key, name, value) !=
                    RegStatus::Success ||
                value != name) {
                ++missing;
            }
        }
    }
    EXPECT_EQ(missing, 0) << "values lost between the two writers";
}

}  // namespace
}  // namespace zo
