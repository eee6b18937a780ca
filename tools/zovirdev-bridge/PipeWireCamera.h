#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <pipewire/pipewire.h>

#include "tools/zovirdev-bridge/FrameSource.h"
#include "tools/zovirdev-bridge/VideoParams.h"

namespace zo::bridge {

// The camera as a PipeWire video source node: media class "Video/Source",
// node name and description "ZoRazAro", 320 x 240 or (where the consumer asks)
// 640 x 480, in YUYV, BGRx or RGBx, 20 pictures per second.
//
// Everything runs on the thread of `loop` (the stream's process callback too),
// so a picture is read from `source` on that thread. The node costs nothing
// while nobody streams from it: the frame clock only runs in the streaming
// state. When the server goes away (or the stream fails) the camera connects
// again, after 250 ms and then up to every 2 s, until it succeeds; each event
// is said once on stderr, not at every try.
class PipeWireCamera {
public:
    static constexpr const char* kNodeName = "ZoRazAro";

    // Neither `loop` nor `source` is owned; both outlive the camera. Connects
    // at once when the server is there, else keeps trying.
    PipeWireCamera(pw_loop* loop, FrameSource& source);
    ~PipeWireCamera();
    PipeWireCamera(const PipeWireCamera&) = delete;
    PipeWireCamera& operator=(const PipeWireCamera&) = delete;

private:
    static void OnCoreError(void* data, uint32_t id, int seq, int res, const char* message);
    static void OnStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                               const char* error);
    static void OnParamChanged(void* data, uint32_t id, const spa_pod* param);
    static void OnProcess(void* data);
    static void OnFrameClock(void* data, uint64_t expirations);
    static void OnReconnect(void* data, uint64_t expirations);

    void Connect();
    void Disconnect();
    void ConnectLater();
    void Say(const std::string& text);
    void StartClock();
    void StopClock();

    pw_loop* loop_;
    FrameSource& source_;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook coreListener_{};
    spa_hook streamListener_{};
    spa_source* frameClock_ = nullptr;
    spa_source* reconnectTimer_ = nullptr;
    uint64_t retryMilliseconds_ = 0;
    std::string lastSaid_;

    std::optional<VideoFormat> format_;
    int32_t stride_ = 0;
    // Frame times: the picture made after tick n (from 1) of the frame clock is
    // stamped clockStart_ + (n - 1) * 50 ms, so the stamps stay on the 20 Hz
    // grid however late the loop wakes. A picture that is due but not yet sent
    // waits in framePending_ for the next process call.
    uint64_t clockStart_ = 0;
    uint64_t ticks_ = 0;
    bool framePending_ = false;
    uint64_t sequence_ = 0;
};

}  // namespace zo::bridge
