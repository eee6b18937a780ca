#pragma once

// For end-to-end tests: the application and skype-sim in processes of their
// own, in a session of this test program only (registry, window service,
// data and configuration folders, device-module namespace), on simulated
// sound devices. The test process joins the same session, so it can find and
// message the application's window.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/InprocModule.h"
#include "tests/skype_SimProcess.h"
#include "testsupport/TempFolder.h"

extern char** environ;

namespace zo::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program to its end; its exit status, or -1.
inline int RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folders and variables of the session, set up once for the process.
struct AppSessionFolders {
    AppSessionFolders() {
        for (const char* sub : {"registry", "windows", "data", "config", "tmp"}) {
            // Private, as the product demands of the folders it talks and
            // writes through.
            std::filesystem::create_directories(root + "/" + sub);
            std::filesystem::permissions(root + "/" + sub, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        setenv("VX4SKYPE_REGISTRY_DIR", (root + "/registry").c_str(), 1);
        setenv("VX4SKYPE_WINDOW_DIR", (root + "/windows").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        setenv("VX4SKYPE_WAVE", "sim", 1);
        setenv("ZOVIRDEV_NAMESPACE", ("e2e" + std::to_string(getpid())).c_str(), 1);
        setenv("VX4SKYPE_TRACE", (root + "/trace.txt").c_str(), 1);
        // The simulated microphone says a sentence, over and over.
        const std::string speech = root + "/speech.wav";
        if (RunProgram({"/usr/bin/espeak-ng", "-w", speech,
                        "Hello, this is the face speaking in a video call."}) == 0) {
            setenv("VX4SKYPE_WAVE_SIM_MIC", speech.c_str(), 1);
        }
        // The face player control and the device module, registered in this
        // session's registry as the installer does.
        for (const char* name : {"/lib/FacePlayer.so", "/lib/ZoVirDev.so"}) {
            HRESULT result = S_OK;
            auto module = InprocModule::Load(std::string(ZO_BUILD_DIR) + name, &result);
            registered = registered && module && module->RegisterServer() == S_OK;
            // Kept loaded for the life of the process: what the modules made
            // as they loaded stays theirs, and a leak check sees it reachable.
            static auto* const kept = new std::vector<std::unique_ptr<InprocModule>>;
            kept->push_back(std::move(module));
        }
    }
    std::string Trace() const { return ReadFile(root + "/trace.txt"); }

    zo::testing::TempFolder folder{"zo-app-e2e"};
    std::string root = folder.Path().string();
    bool registered = true;
};

// The application in a process of its own.
class AppProcess {
public:
    explicit AppProcess(std::vector<std::string> arguments = {}) {
        std::vector<std::string> args = {std::string(ZO_BUILD_DIR) + "/bin/VX4Skype"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~AppProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // Waits (handling this thread's messages, which a sim may send to) for
    // the process to end; its exit status, or -1 when it did not end in time.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        int status = 0;
        const bool ended =
            PumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
        if (!ended) {
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool Running() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
        }
        return pid_ > 0;
    }
    // Only while the process is there: kill(-1, ...) would reach every
    // process of the user.
    void Signal(int number) {
        if (pid_ > 0) {
            kill(pid_, number);
        }
    }

private:
    pid_t pid_ = -1;
};

}  // namespace zo::test
