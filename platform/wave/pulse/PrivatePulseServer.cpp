/*
 * Starts a pulseaudio daemon as a child process confined to a fresh temporary folder. It loads a
 * native-protocol socket in that folder plus the caller's module lines, then waits until the
 * socket accepts a connection. The constructor writes the startup script, builds the child's
 * environment and arguments, forks and execs, then polls; failures are left in error_ and traced,
 * not thrown. Stop sends SIGTERM and falls back to SIGKILL, and the destructor stops the child
 * before deleting the folder.
 */
#include "platform/wave/pulse/PrivatePulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Reports whether something listens on the socket by trying one connect; the path is cut to fit
// sun_path, leaving room for its terminating zero.
bool Accepts(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Reads the whole file for error text; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, got);
        }
        std::fclose(file);
    }
    return text;
}

}  // namespace

PrivatePulseServer::PrivatePulseServer(std::vector<std::string> modules) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zo-pulse-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the folder's name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;
    const std::string socketPath = folder_ + "/native";
    {
        // Closing the stream at the end of this block writes the script out before the daemon
        // reads it.
        std::ofstream script(folder_ + "/server.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socketPath
               << "\n";
        for (const auto& line : modules) {
            script << line << "\n";
        }
    }
    const std::string log = folder_ + "/server.log";
    const std::string script = folder_ + "/server.pa";
    // Everything the daemon keeps goes into the private folder, never the
    // user's (or root's) own sound configuration. The environment and the
    // arguments are built before fork: the child only calls what is safe
    // between fork and exec in a process with threads.
    const std::vector<std::string> overrides = {
        "HOME=" + folder_,
        "XDG_RUNTIME_DIR=" + folder_,
        "XDG_CONFIG_HOME=" + folder_ + "/config",
        "PULSE_RUNTIME_PATH=" + folder_ + "/runtime",
        "PULSE_STATE_PATH=" + folder_ + "/state",
    };
    std::vector<std::string> environment = overrides;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // name keeps the '=' so that HOME= does not also match HOMEPATH=. An entry without '='
        // gives npos + 1, which is 0: an empty name, which matches every override, so that entry
        // is dropped.
        const auto name = variable.substr(0, variable.find('=') + 1);
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&](const auto& o) {
            return o.compare(0, name.size(), name) == 0;
        });
        // The child inherits no pointer to the user's own sound server or session bus.
        if (!replaced && name != "PULSE_SERVER=" && name != "DBUS_SESSION_BUS_ADDRESS=") {
            environment.emplace_back(variable);
        }
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    // execvpe needs both arrays to end with a null pointer; the arrays point into environment and
    // arguments, which stay alive until exec.
    envp.push_back(nullptr);
    std::vector<std::string> arguments = {
        "pulseaudio",
        "--daemonize=no",
        "--system=false",
        "-n",
        "--exit-idle-time=-1",
        "--disallow-exit",
        "--use-pid-file=no",
        "--realtime=no",
        "--high-priority=no",
        "--log-target=stderr",
        "-F",
        script,
    };
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = "cannot fork";
        return;
    }
    if (pid == 0) {
        // The daemon must not outlive a test that crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, the child has been reparented, so it quits
        // rather than run on unwatched.
        if (::getppid() != parent) {
            ::_exit(1);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        // The log receives stdout and stderr, where --log-target=stderr sends the daemon's
        // messages; ReadText shows it if the daemon ends early.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvpe("pulseaudio", argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 20 ms for up to 15 seconds. A child that has already exited is reaped with
    // WNOHANG, and its log becomes the error.
    while (!Accepts(socketPath)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Setting pid_ to -1 keeps Stop from signalling a pid that was already reaped.
            pid_ = -1;
            error_ = "pulseaudio ended at start: " + ReadText(log);
            break;
        }
        if (std::chrono::steady_clock::now() > limit) {
            error_ = "pulseaudio did not open its socket in time";
            Stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!error_.empty()) {
        Trace("PrivatePulseServer: " + error_);
    }
}

PrivatePulseServer::~PrivatePulseServer() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

void PrivatePulseServer::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child runs; after 5 seconds, SIGKILL and a blocking
    // wait reap it.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

}  // namespace zo
