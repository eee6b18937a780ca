#pragma once

// For tests: a D-Bus session bus of the test's own (dbus-daemon on a socket
// in a private temporary folder). Making one points DBUS_SESSION_BUS_ADDRESS
// at it for the process and the programs it starts; the bus ends with the
// object.

#include <memory>
#include <string>

#include "testsupport/TempFolder.h"

namespace zo {

class BackgroundProgram;

class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool IsRunning() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    // The private folder (the bus socket lives there); tests may keep files
    // in it.
    const std::string& folder() const { return folder_; }

private:
    // Removed after the daemon has ended.
    zo::testing::TempFolder temp_{"zo-bus"};
    std::string folder_ = temp_.Path().string();
    std::string address_;
    std::unique_ptr<BackgroundProgram> daemon_;
};

}  // namespace zo
