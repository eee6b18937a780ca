#pragma once

#include <memory>
#include <string>

#include <pipewire/loop.h>

#include "tools/zovirdev-bridge/BridgeOptions.h"
#include "tools/zovirdev-bridge/FrameSource.h"
#include "tools/zovirdev-bridge/LoopbackWriter.h"

namespace zo::bridge {

// Keeps the camera on a v4l2loopback device for as long as the bridge runs:
// finds the device (the one named in the options, else the one labelled
// "ZoRazAro"), writes 20 pictures per second to it, and when there is none or
// it goes away, says so once on stderr and looks again every 5 s. Runs on the
// thread of `loop`; neither `loop` nor `source` is owned.
class LoopbackOutput {
public:
    LoopbackOutput(pw_loop* loop, FrameSource& source, const BridgeOptions& options);
    ~LoopbackOutput();
    LoopbackOutput(const LoopbackOutput&) = delete;
    LoopbackOutput& operator=(const LoopbackOutput&) = delete;

private:
    static void OnTimer(void* data, uint64_t expirations);
    void Look();
    void Say(const std::string& text);
    void Arm(uint64_t milliseconds);

    pw_loop* loop_;
    FrameSource& source_;
    std::string device_;
    FrameSize size_;
    LoopbackWriter writer_;
    spa_source* timer_ = nullptr;
    std::string lastSaid_;
};

}  // namespace zo::bridge
