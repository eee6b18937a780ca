#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/shell/Folders.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/NotificationParser.h"
#include "skype/SkypeLink.h"
#include "testsupport/TempFolder.h"

extern char** environ;

namespace {

// One Skype line parsed into its record.
void BM_ParseNotification(benchmark::State& state) {
    zo::NotificationParser parser;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.Parse("MESSAGE 1234 BODY Hello there, how are you? :)"));
    }
}
BENCHMARK(BM_ParseNotification);

// One command to skype-sim in another process and its acceptance: the cost
// of every SendSkypeCommand (the window lookup, a connection, the copy-data
// request and the answer).
void BM_SendSkypeCommandToAnotherProcess(benchmark::State& state) {
    std::string sim = zo::ExecutablePath();
    sim = sim.substr(0, sim.rfind('/') + 1) + "skype-sim";
    // The process keeps its window-service folder for its whole life, so every
    // run of this benchmark uses the same one.
    static const zo::testing::TempFolder temp("zo-skype-bench");
    static const std::string folder = [] {
        setenv("VX4SKYPE_WINDOW_DIR", temp.Path().c_str(), 1);
        return temp.Path().string();
    }();
    std::string log = folder + "/sim.log";
    std::filesystem::remove(log);
    char* argv[] = {sim.data(), const_cast<char*>("--log"), log.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("skype-sim did not start");
        return;
    }
    zo::WindowHandle api;
    for (int i = 0; i < 500 && !api; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" READY ") != std::string::npos) {
                api = zo::FindWindow("tSkypeApiWindow", nullptr);
            }
        }
    }
    zo::Window own({"BenchClient", ""}, nullptr);
    zo::SkypeLink link;
    link.Register();
    link.BroadcastDiscover(own.handle());
    link.SetSkypeWindow(api);
    for (auto _ : state) {
        if (link.SendSkypeCommand("PING") != 1) {
            state.SkipWithError("command refused");
            break;
        }
        // The sim's answers are posted to this thread; read them off.
        zo::Message message;
        while (zo::PeekMessage(message, {}, 0, 0, zo::PM_REMOVE)) {
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_SendSkypeCommandToAnotherProcess)->UseRealTime();

}  // namespace
