// The application from its start to attached and ready: skype-sim runs
// first; the time runs from starting VX4Skype until Skype has given it the
// user's handle and the per-user settings are loaded (the sim logs its send
// of CURRENTUSERHANDLE once the application has handled it). Headless, on
// simulated sound devices, in a session of its own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/shell/Folders.h"
#include "testsupport/TempFolder.h"

extern char** environ;

namespace {

std::string ProgramFolderOfBench() {
    const std::string self = zo::ExecutablePath();
    return self.substr(0, self.rfind('/') + 1);
}

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool LogHas(const std::string& log, const std::string& text) {
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool WaitForLog(const std::string& log, const std::string& text) {
    for (int i = 0; i < 20000; ++i) {
        if (LogHas(log, text)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

void Stop(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

void BM_StartUpToAttachedAndReady(benchmark::State& state) {
    const std::string bin = ProgramFolderOfBench();
    static const std::string root = [&] {
        // The session's folder, removed when the benchmark program ends.
        static const zo::testing::TempFolder folder("zo-app-bench");
        const std::string made = folder.Path().string();
        for (const char* sub : {"registry", "windows", "data", "config"}) {
            // Private, as the application demands of the folders it talks
            // and writes through.
            std::filesystem::create_directories(made + "/" + sub);
            std::filesystem::permissions(made + "/" + sub, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        setenv("VX4SKYPE_REGISTRY_DIR", (made + "/registry").c_str(), 1);
        setenv("VX4SKYPE_WINDOW_DIR", (made + "/windows").c_str(), 1);
        setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (made + "/config").c_str(), 1);
        setenv("VX4SKYPE_WAVE", "sim", 1);
        setenv("ZOVIRDEV_NAMESPACE", ("bench" + std::to_string(getpid())).c_str(), 1);
        for (const char* module : {"../lib/FacePlayer.so", "../lib/ZoVirDev.so"}) {
            const pid_t pid = Spawn({bin + "regsvr", bin + module});
            waitpid(pid, nullptr, 0);
        }
        return made;
    }();
    const std::string log = root + "/sim.log";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(log);
        const pid_t sim = Spawn({bin + "skype-sim", "--register", "--user", "bench", "--log", log});
        if (sim < 0 || !WaitForLog(log, " READY ")) {
            Stop(sim);
            state.SkipWithError("skype-sim did not start");
            break;
        }
        state.ResumeTiming();
        const pid_t app = Spawn({bin + "VX4Skype"});
        const bool ready = app > 0 && WaitForLog(log, "SEND CURRENTUSERHANDLE bench -> 1");
        state.PauseTiming();
        Stop(app);
        Stop(sim);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the application did not become ready");
            break;
        }
    }
}
BENCHMARK(BM_StartUpToAttachedAndReady)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
