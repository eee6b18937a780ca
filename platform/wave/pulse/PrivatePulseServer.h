#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace zo {

// A PulseAudio daemon of its own, for tests and tools that must not touch the
// user's sound: it runs in a fresh temporary folder (its runtime, state and
// home), loads only the modules it is given (null sinks need no hardware),
// accepts anonymous clients on one socket in that folder, and is stopped and
// its folder removed on destruction. It also ends when this process dies.
// It runs the same way as root (as CI does) and as a normal user.
class PrivatePulseServer {
public:
    // `modules`: lines of a PulseAudio script, such as
    // "load-module module-null-sink sink_name=speaker".
    explicit PrivatePulseServer(std::vector<std::string> modules);
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Whether the daemon is up and takes connections.
    bool running() const { return pid_ > 0; }
    // Why it is not, when it is not.
    const std::string& error() const { return error_; }
    // The address for clients ("unix:<folder>/native"), for PULSE_SERVER or
    // PulseBackend.
    std::string address() const { return "unix:" + folder_ + "/native"; }
    const std::string& folder() const { return folder_; }
    // The daemon's process, for a test that stops it for a moment as a busy
    // machine would; -1 when it is not running.
    pid_t pid() const { return pid_; }

private:
    void Stop();

    std::string folder_;
    std::string error_;
    pid_t pid_ = -1;
};

}  // namespace zo
