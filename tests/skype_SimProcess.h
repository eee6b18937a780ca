#pragma once

// For tests: skype-sim in a process of its own, fed scenario steps through its
// standard input and read through its log on standard output, and the pumping
// of the test thread's messages while waiting for it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/MessageQueue.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/WindowMessaging.h"

extern char** environ;

namespace zo::test {

// Handles this thread's messages until done() holds; false on time-out.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Message message;
        while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
            DispatchMessage(message);
        }
        MessageQueue::Current()->WaitForInput(5);
    }
    return true;
}

class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> options) {
        int input[2];
        int output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> args = {ZO_BUILD_DIR "/bin/skype-sim", "--scenario", "-"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        steps_ = input[1];
        reader_ = std::thread([this, fd = output[0]] { ReadLog(fd); });
    }

    ~SimProcess() {
        if (pid_ > 0) {
            Step("quit");
            close(steps_);
            // The sim may be sending to this thread while it ends.
            int status = 0;
            if (!PumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                           std::chrono::seconds(10))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        } else if (steps_ >= 0) {
            close(steps_);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    pid_t pid() const { return pid_; }

    // Kills the process at once (no tidy exit).
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    void Step(const std::string& step) {
        const std::string line = step + "\n";
        [[maybe_unused]] auto ignored = write(steps_, line.data(), line.size());
    }

    // The log lines so far, without their time stamps.
    std::vector<std::string> Log() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // Pumps messages until a log line starts with the prefix (counting from
    // line `from` on); returns its index or -1.
    int WaitFor(const std::string& prefix, std::size_t from = 0) {
        int found = -1;
        PumpUntil([&] {
            std::lock_guard lock(mutex_);
            for (std::size_t i = from; i < lines_.size(); ++i) {
                if (lines_[i].starts_with(prefix)) {
                    found = static_cast<int>(i);
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The log lines that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix, std::size_t from = 0) {
        std::vector<std::string> matching;
        const auto all = Log();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].starts_with(prefix)) {
                matching.push_back(all[i]);
            }
        }
        return matching;
    }

private:
    void ReadLog(int fd) {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, newline);
                pending.erase(0, newline + 1);
                const std::size_t space = line.find(' ');  // After the time stamp.
                std::lock_guard lock(mutex_);
                lines_.push_back(space == std::string::npos ? line : line.substr(space + 1));
            }
        }
        close(fd);
    }

    pid_t pid_ = -1;
    int steps_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace zo::test
