#pragma once

#include <string>

#include <sys/types.h>

namespace zo {

// A virtual X server of its own (Xvfb), for tests and tools that must not
// touch the user's display: the server picks a free display number itself
// (-displayfd), so parallel runs never collide; it listens on no TCP port and
// is stopped on destruction. It also ends when this process dies.
class PrivateXServer {
public:
    // One screen of width x height at 24 bits.
    explicit PrivateXServer(int width = 640, int height = 480);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    std::string display_;
    std::string error_;
    pid_t pid_ = -1;
};

}  // namespace zo
