#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/zovirdev-bridge/PixelConvert.h"
#include "virdev/ZoVirDev.h"

namespace zo::bridge {

// The camera picture as any client of the device module sees it: the module
// is loaded like an ordinary library and ZoVirDev_FillImageContext composes
// the shared frame with its layer blended in, as the camera filter delivers
// it, scaled to the size asked for. Pictures come out top row first.
//
// One thread at a time; the module's own mutexes keep it apart from the
// processes that write the frame.
class FrameSource {
public:
    // Loads the module at `modulePath`. Null, with the reason in `error`,
    // when it cannot be loaded or lacks the export.
    static std::unique_ptr<FrameSource> Open(const std::string& modulePath, std::string* error);

    // ZoVirDev.so beside the running program: <program folder>/../lib/.
    static std::string DefaultModulePath();

    ~FrameSource();
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;

    // The composed frame at `width` x `height` (both at least 1) in format 1,
    // rows of width * 3 bytes. Valid until the next call.
    const uint8_t* ReadBgr(int32_t width, int32_t height);

    // The composed frame converted into `out`, rows `outStride` bytes apart;
    // `out` holds `height` such rows of at least PackedStride bytes.
    void Read(int32_t width, int32_t height, PixelLayout layout, uint8_t* out, int32_t outStride);

private:
    FrameSource(void* handle, decltype(&ZoVirDev_FillImageContext) fill)
        : handle_(handle), fill_(fill) {}

    void* handle_;
    decltype(&ZoVirDev_FillImageContext) fill_;
    std::vector<uint8_t> bgr_;
};

}  // namespace zo::bridge
