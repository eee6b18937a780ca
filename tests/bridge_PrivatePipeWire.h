#pragma once

// A PipeWire daemon of the test's own, and child processes that use it. The
// daemon runs in a fresh temporary folder (its runtime folder, its config,
// its socket "pipewire-0"), without a session manager, D-Bus or real-time
// scheduling, so tests never touch the user's server or each other. It can be
// stopped and started again on the same socket, as a server restart looks to
// its clients. Everything it starts also ends when the test process dies.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TempFolder.h"

extern char** environ;

namespace zo::test {

// A child process with extra environment variables, its output in a file.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                 const std::string& logPath) {
        std::vector<std::string> variables = environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable(*entry);
            const std::string name = variable.substr(0, variable.find('=') + 1);
            bool replaced = name == "DBUS_SESSION_BUS_ADDRESS=" || name == "PIPEWIRE_REMOTE=";
            for (const std::string& extra : environment) {
                replaced = replaced || extra.compare(0, name.size(), name) == 0;
            }
            if (!replaced) {
                variables.push_back(variable);
            }
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(1);
            }
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~ChildProcess() { Stop(SIGKILL); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
            return false;
        }
        return true;
    }

    // Sends `signal` and waits for the end (SIGKILL after 10 s); the wait
    // status, or -1 when there was no process.
    int Stop(int signal = SIGTERM) {
        if (pid_ <= 0) {
            return status_;
        }
        kill(pid_, signal);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        status_ = status;
        return status;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class PrivatePipeWire {
public:
    PrivatePipeWire() {
        // Only what a camera and its consumers need: the native protocol,
        // client nodes, links made by hand (there is no session manager) and
        // the access module, without which no client is ever let in.
        std::ofstream(folder_ + "/pipewire.conf") << R"(
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    mem.allow-mlock = false
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
)";
        Start();
    }
    ~PrivatePipeWire() { Stop(); }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    bool Running() const { return daemon_ != nullptr; }
    const std::string& Error() const { return error_; }
    const std::string& Folder() const { return folder_; }

    // The variables that send a client to this daemon.
    std::vector<std::string> ClientEnvironment() const {
        return {"XDG_RUNTIME_DIR=" + folder_, "PIPEWIRE_RUNTIME_DIR=" + folder_};
    }

    // Starts the daemon and waits until it takes connections; false (with
    // Error()) when it does not come up.
    bool Start() {
        if (folder_.empty()) {
            return false;
        }
        std::vector<std::string> environment = ClientEnvironment();
        environment.push_back("HOME=" + folder_);
        environment.push_back("XDG_CONFIG_HOME=" + folder_ + "/config");
        const std::string log = folder_ + "/pipewire.log";
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"pipewire", "-c", folder_ + "/pipewire.conf"}, environment,
            log);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!Accepts()) {
            if (!daemon_->Running()) {
                error_ = "pipewire ended at start: " + ReadTextFile(log);
                daemon_.reset();
                return false;
            }
            if (std::chrono::steady_clock::now() > limit) {
                error_ = "pipewire did not open its socket in time: " + ReadTextFile(log);
                daemon_.reset();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Stops the daemon as a system shutdown or a crash of the server would:
    // every client loses its connection.
    void Stop() {
        if (daemon_) {
            daemon_->Stop(SIGTERM);
            daemon_.reset();
        }
    }

private:
    bool Accepts() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/pipewire-0";
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return ok;
    }

    // The server's runtime folder, removed once the server has stopped.
    zo::testing::TempFolder temp_{"zo-pipewire"};
    std::string folder_ = temp_.Path().string();
    std::string error_;
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace zo::test
