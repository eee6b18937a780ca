#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/zovirdev-bridge/FrameSource.h"
#include "tools/zovirdev-bridge/VideoParams.h"

namespace zo::bridge {

// The camera as a v4l2loopback output device: YUYV pictures written to the
// device, which the kernel hands to whichever program opens it as a webcam.
// Used from one thread.
class LoopbackWriter {
public:
    static constexpr const char* kCardLabel = "ZoRazAro";

    // The device node of the first V4L2 device under `classFolder` (entries
    // such as "video7" holding a "name" file, as /sys/class/video4linux/ has
    // them) whose name is `label`: "<deviceFolder>/video7". Entries are tried
    // in numeric order; nullopt when none matches.
    static std::optional<std::string> FindDevice(const std::string& classFolder,
                                                 const std::string& deviceFolder,
                                                 const std::string& label);

    LoopbackWriter() = default;
    ~LoopbackWriter();
    LoopbackWriter(const LoopbackWriter&) = delete;
    LoopbackWriter& operator=(const LoopbackWriter&) = delete;

    // Opens `devicePath` for writing and sets its output format to YUYV at
    // `size`. False, with the reason in `error`, when the path is not a V4L2
    // video output device or refuses the format; the writer is then closed.
    [[nodiscard]] bool Open(const std::string& devicePath, FrameSize size, std::string* error);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

    // Writes the current picture of `source`. False (and closed, with the
    // reason in `error`) when the device takes no more pictures.
    [[nodiscard]] bool WriteFrame(FrameSource& source, std::string* error);

private:
    int fd_ = -1;
    FrameSize size_{0, 0};
    int32_t stride_ = 0;
    std::string path_;
    std::vector<uint8_t> picture_;
};

}  // namespace zo::bridge
