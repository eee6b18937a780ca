#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/zovirdev-bridge/VideoParams.h"

namespace zo::bridge {

// The bridge's command line:
//
//   zovirdev-bridge [--module PATH] [--no-pipewire] [--no-v4l2]
//                   [--v4l2-device PATH] [--v4l2-size WxH] [--exit-with-parent]
struct BridgeOptions {
    std::string modulePath;  // empty: ZoVirDev.so beside the program
    bool pipewire = true;
    bool v4l2 = true;
    std::string v4l2Device;  // empty: the device labelled "ZoRazAro"
    FrameSize v4l2Size{320, 240};
    bool exitWithParent = false;
};

constexpr const char* kBridgeUsage =
    "usage: zovirdev-bridge [--module PATH] [--no-pipewire] [--no-v4l2]\n"
    "                       [--v4l2-device PATH] [--v4l2-size 320x240|640x480]\n"
    "                       [--exit-with-parent]\n";

// The options of `arguments` (without the program name); nullopt, with the
// reason in `error`, for an unknown option, a missing value or a size other
// than 320x240 and 640x480.
std::optional<BridgeOptions> ParseBridgeOptions(const std::vector<std::string>& arguments,
                                                std::string* error);

}  // namespace zo::bridge
