/*
 * Wraps a private X server for tests. While the server runs, the object points DISPLAY at it and
 * restores the earlier value when destroyed. Run spawns a program on that display, collects its
 * standard output through a pipe and returns its exit status. Xdotool, Screenshot, FindWindow and
 * WaitUntilGone are all built on Run. BackgroundProgram forks a long-running program and sends it
 * SIGTERM when destroyed.
 */
#include "testsupport/display/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

extern char** environ;

namespace zo {

namespace {

// Builds the null-terminated char* array that execvp and posix_spawnp take. The pointers borrow
// the strings in argv, so argv must outlive the result.
std::vector<char*> Arguments(const std::vector<std::string>& argv) {
    std::vector<char*> list;
    for (const auto& argument : argv) {
        list.push_back(const_cast<char*>(argument.c_str()));
    }
    list.push_back(nullptr);
    return list;
}

// Reads until the pipe closes or the deadline passes.
std::string ReadAll(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // poll waits at most the milliseconds still left. A timeout or error ends reading and
        // keeps whatever text has arrived so far.
        pollfd poller{fd, POLLIN, 0};
        if (poll(&poller, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const auto got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

// Without a running server, DISPLAY is left alone, and the destructor likewise restores nothing.
XvfbDisplay::XvfbDisplay(int width, int height) : server_(width, height) {
    if (!server_.running()) {
        return;
    }
    if (const char* previous = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        previousDisplay_ = previous;
    }
    setenv("DISPLAY", server_.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

XvfbDisplay::~XvfbDisplay() {
    if (!server_.running()) {
        return;
    }
    if (hadDisplay_) {
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

int XvfbDisplay::Run(const std::vector<std::string>& argv, std::string* output) const {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the spawned program. The write end reaches the program
    // only as the standard output set up by dup2.
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    auto arguments = Arguments(argv);
    // Spawned, not forked by hand: tests call this from several threads, and
    // a forked child must not touch what another thread may have held.
    std::vector<std::string> environment;
    // Copies the environment without any DISPLAY entry, then appends this server's entry, so the
    // child sees exactly one DISPLAY whatever the process variable holds.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("DISPLAY=" + server_.display());
    auto environmentList = Arguments(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawnp searches PATH for arguments[0]. On failure child is reset to -1, so the pipe is
    // still drained and closed before -1 is returned.
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(),
                     environmentList.data()) != 0) {
        child = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading. Otherwise ReadAll never
    // sees end of file and runs until the 30-second deadline.
    close(pipeFds[1]);
    const auto text =
        ReadAll(pipeFds[0], std::chrono::steady_clock::now() + std::chrono::seconds(30));
    close(pipeFds[0]);
    if (child < 0) {
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (output != nullptr) {
        *output = text;
    }
    // A program ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int XvfbDisplay::Xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return Run(argv);
}

bool XvfbDisplay::Screenshot(const std::string& path) const {
    return Run({"import", "-window", "root", path}) == 0;
}

bool XvfbDisplay::FindWindow(const std::string& name, ScreenWindow& window, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string ids;
    // The name is anchored with ^ and $, so only an exact name matches. A search that succeeds but
    // prints nothing also counts as not found, and the loop retries every 50 ms.
    while (Run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, &ids) != 0 ||
           ids.empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::istringstream lines(ids);
    std::string geometry;
    // When several windows match, only the first id is used. The --shell output consists of
    // NAME=value lines, of which only X and Y are read.
    if (!std::getline(lines, window.id) ||
        Run({"xdotool", "getwindowgeometry", "--shell", window.id}, &geometry) != 0) {
        return false;
    }
    std::istringstream values(geometry);
    for (std::string line; std::getline(values, line);) {
        if (line.rfind("X=", 0) == 0) {
            window.x = std::stoi(line.substr(2));
        } else if (line.rfind("Y=", 0) == 0) {
            window.y = std::stoi(line.substr(2));
        }
    }
    return true;
}

bool XvfbDisplay::WaitUntilGone(const std::string& name, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment,
                                     const std::string& outputFile) {
    auto arguments = Arguments(argv);
    // The child only sets its environment, redirects its output and execs. If fork fails, pid_
    // stays negative, and IsRunning and the destructor then skip it.
    pid_ = fork();
    if (pid_ == 0) {
        for (const auto& entry : environment) {
            // putenv stores the given pointer rather than a copy; the strings stay valid in the
            // child up to the exec.
            putenv(const_cast<char*>(entry.c_str()));
        }
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);
        const int out = outputFile.empty()
                            ? devnull
                            : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool BackgroundProgram::IsRunning() const {
    // WNOHANG makes waitpid return 0 while the child still runs. Once it has reaped the child,
    // later calls no longer return 0, so the program reports as gone.
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

}  // namespace zo
