// skype-sim: a simulated Skype client for tests and demos. See README.md.

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/shell/Folders.h"
#include "skype/SplitString.h"
#include "tools/skype-sim/Scenario.h"
#include "tools/skype-sim/SimClient.h"

namespace {

// Printed on --help, and after an unknown option or a missing value.
constexpr const char* kUsage =
    "usage: skype-sim [options]\n"
    "  --register            write this program's path as \"SkypePath\" (current user)\n"
    "  --attach CODES        attach codes answering a discover, in order, each CODE[@DELAYMS]\n"
    "                        (default 0; e.g. 1,0@300 = pending, then success after 300 ms;\n"
    "                        2 = refused; 3 = API not available; 32769 = API available)\n"
    "  --reply inline|queued answer commands inside their handling or just after (default)\n"
    "  --refuse-once TEXT    answer 0 to the first command equal to TEXT\n"
    "  --user HANDLE         current user handle (default echo123)\n"
    "  --version TEXT        Skype version (default 2.5.0.154)\n"
    "  --audio-in NAME, --audio-out NAME, --video-in NAME   Skype's devices\n"
    "  --calls ID[,ID...]    calls in progress at start\n"
    "  --title TEXT          title of the main window (default Skype)\n"
    "  --minimized           start with the main window minimised\n"
    "  --scenario FILE|-     play a scenario file (- reads standard input)\n"
    "  --log FILE            log there instead of standard output\n"
    "  --check FILE...       read scenario files without playing them: each file's step\n"
    "                        count, or the first line that is not a step (status 2)\n";

// Turns "1,0@300" into {code 1, delay 0} and {code 0, delay 300}. Base 0 in stoll also takes hex
// or octal prefixes. The list is cleared first, so a repeated --attach replaces the earlier one. A
// number that fails to parse, or an empty result, gives false.
bool ParseAttach(const std::string& text, std::vector<zo::sim::AttachStep>& steps) {
    steps.clear();
    for (const std::string& item : zo::SplitString(text, ",", 0)) {
        const auto parts = zo::SplitString(item, "@", 1);
        zo::sim::AttachStep step;
        try {
            step.code = std::stoll(parts[0], nullptr, 0);
            step.delayMs = parts.size() > 1 ? static_cast<std::uint32_t>(std::stoul(parts[1])) : 0;
        } catch (const std::exception&) {
            return false;
        }
        steps.push_back(step);
    }
    return !steps.empty();
}

// Reads each scenario file through, without a client: 0 when every line of
// every file is a step, 2 otherwise.
int CheckScenarios(int count, char** paths) {
    // Once a file fails, the status stays 2, but the files after it are still checked and
    // reported.
    int status = 0;
    for (int i = 0; i < count; ++i) {
        std::ifstream file(paths[i]);
        std::string problem = "cannot be read";
        // A file that cannot be opened is reported with the preset "cannot be read". Otherwise
        // CheckScenario gives a negative count and fills in the problem text.
        const int steps = file ? zo::sim::CheckScenario(file, &problem) : -1;
        if (steps < 0) {
            std::fprintf(stderr, "skype-sim: %s: %s\n", paths[i], problem.c_str());
            status = 2;
        } else {
            std::printf("%s: %d steps\n", paths[i], steps);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // --check counts only as the first argument; every argument after it is then a path, so no
    // other options apply.
    if (argc >= 2 && std::string(argv[1]) == "--check") {
        return CheckScenarios(argc - 2, argv + 2);
    }
    zo::sim::SimOptions options;
    std::string scenarioPath;
    std::string logPath;
    bool registerPath = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and advances i past it. With none left,
        // it exits the process with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "skype-sim: %s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--register") {
            registerPath = true;
        } else if (arg == "--attach") {
            if (!ParseAttach(value(), options.attach)) {
                std::fprintf(stderr, "skype-sim: bad --attach list\n");
                return 2;
            }
        } else if (arg == "--reply") {
            const std::string mode = value();
            if (mode != "inline" && mode != "queued") {
                std::fprintf(stderr, "skype-sim: --reply is inline or queued\n");
                return 2;
            }
            options.replyInline = mode == "inline";
        } else if (arg == "--refuse-once") {
            options.refuseOnce = value();
        } else if (arg == "--user") {
            options.state.userHandle = value();
        } else if (arg == "--version") {
            options.state.version = value();
        } else if (arg == "--audio-in") {
            options.state.audioIn = value();
        } else if (arg == "--audio-out") {
            options.state.audioOut = value();
        } else if (arg == "--video-in") {
            options.state.videoIn = value();
        } else if (arg == "--calls") {
            // Empty items are skipped, so "12,,15" adds just 12 and 15.
            for (const auto& id : zo::SplitString(value(), ",", 0)) {
                if (!id.empty()) {
                    options.state.activeCalls.insert(id);
                }
            }
        } else if (arg == "--title") {
            options.title = value();
        } else if (arg == "--minimized") {
            options.minimized = true;
        } else if (arg == "--scenario") {
            scenarioPath = value();
        } else if (arg == "--log") {
            logPath = value();
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "skype-sim: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // Opened for appending, so the logs of several runs pile up in one file.
    std::FILE* log = stdout;
    if (!logPath.empty() && (log = std::fopen(logPath.c_str(), "a")) == nullptr) {
        std::fprintf(stderr, "skype-sim: cannot open %s: %s\n", logPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::ifstream scenarioFile;
    // "-" means standard input, so no file is opened for it.
    if (!scenarioPath.empty() && scenarioPath != "-") {
        scenarioFile.open(scenarioPath);
        if (!scenarioFile) {
            std::fprintf(stderr, "skype-sim: cannot read %s\n", scenarioPath.c_str());
            return 1;
        }
    }
    // Done before any window exists, so a failed write ends the program with status 1 before the
    // client starts.
    if (registerPath) {
        const auto status = zo::Registry::Default().WriteString(zo::RegistryHive::CurrentUser,
                                                                "Software\\Skype\\Phone",
                                                                "SkypePath", zo::ExecutablePath());
        if (status != zo::RegStatus::Success) {
            std::fprintf(stderr, "skype-sim: cannot write SkypePath\n");
            return 1;
        }
    }

    // SIGINT and SIGTERM end the loop, so the windows leave the session tidily.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before any thread is made, so every later thread inherits the mask.
    // They then stay pending for sigwait below instead of ending the process at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zo::sim::SimClient client(options, log);
    // The signal set is copied into the thread, and the thread is detached, so it never has to be
    // joined.
    std::thread([&client, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A signal that arrives before Run has made the windows is held here until they exist, so
        // Log and Quit have a window thread to reach.
        client.WaitUntilReady();
        client.Log("SIGNAL", std::to_string(signal));
        client.Quit();
    }).detach();

    // Atomic because the scenario thread writes it while the main thread reads it after Run
    // returns.
    std::atomic<int> scenarioResult{0};
    if (!scenarioPath.empty()) {
        std::thread([&] {
            client.WaitUntilReady();
            // Waits for the windows first, because the scenario drives them through the client.
            scenarioResult = zo::sim::PlayScenario(
                scenarioPath == "-" ? std::cin : static_cast<std::istream&>(scenarioFile), client);
        }).detach();
    }
    client.Run();
    // The exit status is the scenario's result, 0 when no scenario ran. It is read as soon as the
    // loop ends, and Run's own return value is not used.
    return scenarioResult;
}
