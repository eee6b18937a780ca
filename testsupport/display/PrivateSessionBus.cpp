/*
 * Starts dbus-daemon listening on a socket in the object's temp folder. It polls every 10 ms, for
 * up to 10 seconds, until the socket appears or the daemon dies. Only once the socket exists are
 * address_ and DBUS_SESSION_BUS_ADDRESS set, so IsRunning reports whether that happened.
 */
#include "testsupport/display/PrivateSessionBus.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testsupport/display/XvfbDisplay.h"

namespace zo {

PrivateSessionBus::PrivateSessionBus() {
    const std::string socket = folder_ + "/bus";
    const std::string address = "unix:path=" + socket;
    daemon_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket) && daemon_->IsRunning() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (std::filesystem::exists(socket)) {
        address_ = address;
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
}

// Ending the daemon explicitly before any member is destroyed means the temp folder holding its
// socket is removed only after the bus has stopped.
PrivateSessionBus::~PrivateSessionBus() {
    daemon_.reset();
}

}  // namespace zo
