/*
 * Publishes a PipeWire Video/Source node that drives its own graph and fills each buffer from the
 * frame source at a fixed rate. Connect builds the core, the stream and one format offer per
 * layout. OnParamChanged takes the negotiated format and asks for buffers of its size, and
 * OnStateChanged runs the frame clock only while streaming. Each clock tick sets framePending_ and
 * triggers OnProcess, which fills and timestamps one buffer. Server and stream failures go through
 * ConnectLater, which arms a one-shot reconnect timer with a growing delay; OnReconnect then tears
 * down and rebuilds.
 */
#include "tools/zovirdev-bridge/PipeWireCamera.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include <spa/buffer/meta.h>
#include <spa/param/buffers.h>
#include <spa/param/param.h>
#include <spa/utils/result.h>

#include "platform/trace/Trace.h"

namespace zo::bridge {
namespace {

// Both sizes go into every format offer; the consumer's choice is read back in OnParamChanged.
constexpr std::array<FrameSize, 2> kSizes = {FrameSize{320, 240}, FrameSize{640, 480}};
// One EnumFormat offer is built for each of these layouts.
constexpr std::array<PixelLayout, 3> kLayouts = {PixelLayout::kYuyv, PixelLayout::kBgrx,
                                                 PixelLayout::kRgbx};
// 20 pictures per second gives 50,000,000 ns between ticks.
constexpr uint64_t kFrameNanoseconds = 1'000'000'000 / kFramesPerSecond;
// Retry delays double from 250 ms and stop at 2000 ms: 250, 500, 1000, 2000, 2000, and so on.
constexpr uint64_t kFirstRetryMilliseconds = 250;
constexpr uint64_t kLastRetryMilliseconds = 2000;

uint64_t MonotonicNanoseconds() {
    timespec now{};
    // CLOCK_MONOTONIC keeps the timestamps steady when the wall clock is changed.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(now.tv_nsec);
}

timespec Milliseconds(uint64_t ms) {
    timespec value{};
    value.tv_sec = static_cast<time_t>(ms / 1000);
    value.tv_nsec = static_cast<long>(ms % 1000 * 1'000'000);
    return value;
}

}  // namespace

PipeWireCamera::PipeWireCamera(pw_loop* loop, FrameSource& source) : loop_(loop), source_(source) {
    pw_properties* properties = pw_properties_new(PW_KEY_CONFIG_NAME, "client.conf", nullptr);
    // A null context is kept; Connect then reports it and returns without arming a retry.
    context_ = pw_context_new(loop_, properties, 0);
    // Both timers are made before Connect, because a failed Connect arms reconnectTimer_ and
    // StopClock touches frameClock_.
    frameClock_ = pw_loop_add_timer(loop_, &PipeWireCamera::OnFrameClock, this);
    reconnectTimer_ = pw_loop_add_timer(loop_, &PipeWireCamera::OnReconnect, this);
    Connect();
}

PipeWireCamera::~PipeWireCamera() {
    // The stream and core are released before the context they were made from.
    Disconnect();
    pw_loop_destroy_source(loop_, frameClock_);
    pw_loop_destroy_source(loop_, reconnectTimer_);
    if (context_ != nullptr) {
        pw_context_destroy(context_);
    }
}

void PipeWireCamera::Say(const std::string& text) {
    Trace("zovirdev-bridge: " + text);
    if (text != lastSaid_) {
        std::fprintf(stderr, "zovirdev-bridge: %s\n", text.c_str());
        lastSaid_ = text;
    }
}

void PipeWireCamera::Connect() {
    if (context_ == nullptr) {
        Say("PipeWire cannot be used in this process");
        return;
    }
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
        Say("no PipeWire server in this session yet; the camera node appears when one starts");
        ConnectLater();
        return;
    }
    // The events table is built once by the lambda and shared by every instance; each instance's
    // pointer travels as `this`.
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = &PipeWireCamera::OnCoreError;
        return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &coreEvents, this);

    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION,
        kNodeName, PW_KEY_NODE_NICK, kNodeName, nullptr);
    // The node name, description and nick all use kNodeName.
    stream_ = pw_stream_new(core_, kNodeName, properties);
    if (stream_ == nullptr) {
        Say("cannot make the PipeWire stream");
        ConnectLater();
        return;
    }
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = &PipeWireCamera::OnStateChanged;
        e.param_changed = &PipeWireCamera::OnParamChanged;
        e.process = &PipeWireCamera::OnProcess;
        return e;
    }();
    pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);

    // Scratch memory for the three EnumFormat pods; params points into it, so it must stay alive
    // until pw_stream_connect returns.
    uint8_t buffer[2048];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    std::array<const spa_pod*, kLayouts.size()> params{};
    for (size_t i = 0; i < kLayouts.size(); ++i) {
        params[i] = BuildVideoFormat(&builder, SPA_PARAM_EnumFormat, kLayouts[i], kSizes);
    }
    // The stream drives its own graph: the frame clock decides when a picture
    // is made, not the server's audio-sized cycles.
    const int result = pw_stream_connect(
        stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
        params.data(), static_cast<uint32_t>(params.size()));
    // MAP_BUFFERS maps buffer memory so OnProcess can write through plane.data. On failure the
    // half-made stream stays until OnReconnect disconnects it.
    if (result < 0) {
        Say(std::string("cannot publish the camera node: ") + spa_strerror(result));
        ConnectLater();
    }
}

void PipeWireCamera::Disconnect() {
    // The clock stops first so no tick reaches a stream being destroyed, and the format is dropped
    // so a new connection starts with none.
    StopClock();
    format_.reset();
    if (stream_ != nullptr) {
        // Each hook is removed before its object is destroyed so no callback arrives for a freed
        // object; the stream goes before the core it was made on.
        spa_hook_remove(&streamListener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    if (core_ != nullptr) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
}

void PipeWireCamera::ConnectLater() {
    // Teardown is left to OnReconnect; here only the clock is stopped and the one-shot timer
    // armed.
    StopClock();
    retryMilliseconds_ = retryMilliseconds_ == 0
                             ? kFirstRetryMilliseconds
                             : std::min(retryMilliseconds_ * 2, kLastRetryMilliseconds);
    timespec value = Milliseconds(retryMilliseconds_);
    // A null interval makes the timer one-shot; the next failure rearms it with the doubled delay.
    pw_loop_update_timer(loop_, reconnectTimer_, &value, nullptr, false);
}

void PipeWireCamera::OnReconnect(void* data, uint64_t /*expirations*/) {
    auto* self = static_cast<PipeWireCamera*>(data);
    // The old connection is torn down here, outside its own callbacks.
    self->Disconnect();
    self->Connect();
}

void PipeWireCamera::OnCoreError(void* data, uint32_t id, int /*seq*/, int res,
                                 const char* message) {
    auto* self = static_cast<PipeWireCamera*>(data);
    const std::string text = message != nullptr ? message : spa_strerror(res);
    // Only loss of the connection itself (EPIPE on the core object) leads to a reconnect; errors
    // on other objects are only traced.
    if (id != PW_ID_CORE || res != -EPIPE) {
        Trace("zovirdev-bridge: PipeWire error on object " + std::to_string(id) + ": " + text);
        return;
    }
    self->Say("PipeWire connection lost (" + text + "); connecting again");
    self->ConnectLater();
}

void PipeWireCamera::OnStateChanged(void* data, pw_stream_state /*old*/, pw_stream_state state,
                                    const char* error) {
    auto* self = static_cast<PipeWireCamera*>(data);
    switch (state) {
        case PW_STREAM_STATE_ERROR:
            self->Say(std::string("the camera node failed (") + (error != nullptr ? error : "") +
                      "); publishing it again");
            self->ConnectLater();
            break;
        case PW_STREAM_STATE_PAUSED:
            // Reaching PAUSED counts as success: the backoff restarts at 250 ms for the next
            // failure, and the clock waits for STREAMING.
            self->retryMilliseconds_ = 0;
            self->Say("camera node \"" + std::string(kNodeName) + "\" published (node " +
                      std::to_string(pw_stream_get_node_id(self->stream_)) + ")");
            self->StopClock();
            break;
        case PW_STREAM_STATE_STREAMING:
            self->StartClock();
            break;
        // Any other state stops the clock, so no picture is made while the node is not streaming.
        default:
            self->StopClock();
            break;
    }
}

void PipeWireCamera::OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<PipeWireCamera*>(data);
    if (id != SPA_PARAM_Format) {
        return;
    }
    // The old format is dropped first, so a cleared (null) or refused format leaves OnProcess
    // idle.
    self->format_.reset();
    if (param == nullptr) {
        return;
    }
    self->format_ = ParseVideoFormat(param, kSizes);
    if (!self->format_) {
        // A format that was not offered puts the stream into its error state, which OnStateChanged
        // turns into a reconnect.
        pw_stream_set_error(self->stream_, -EINVAL, "format not offered");
        return;
    }
    const FrameSize size = self->format_->size;
    // BGRx at 640 x 480 gives a stride of 2560 and buffers of 2560 * 480 = 1228800 bytes; YUYV at
    // 320 x 240 gives 640 and 153600.
    self->stride_ = PackedStride(self->format_->layout, size.width);
    Trace("zovirdev-bridge: streaming " + std::string(LayoutName(self->format_->layout)) + " " +
          std::to_string(size.width) + "x" + std::to_string(size.height));

    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    std::array<const spa_pod*, 2> params{};
    spa_pod_frame frame;
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_buffers, 0);
    spa_pod_frame choice;
    // Buffer count: 4 by default, anything from 2 to 8 allowed; each buffer has one block, sized
    // and strided for exactly one picture.
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_int(&builder, 4);
    spa_pod_builder_int(&builder, 2);
    spa_pod_builder_int(&builder, 8);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_blocks, 0);
    spa_pod_builder_int(&builder, 1);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_size, 0);
    spa_pod_builder_int(&builder, self->stride_ * size.height);
    spa_pod_builder_prop(&builder, SPA_PARAM_BUFFERS_stride, 0);
    spa_pod_builder_int(&builder, self->stride_);
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));

    // `frame` is reused for the second object. The header meta is requested so OnProcess can stamp
    // pts and seq.
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta);
    spa_pod_builder_prop(&builder, SPA_PARAM_META_type, 0);
    spa_pod_builder_id(&builder, SPA_META_Header);
    spa_pod_builder_prop(&builder, SPA_PARAM_META_size, 0);
    spa_pod_builder_int(&builder, sizeof(spa_meta_header));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
    pw_stream_update_params(self->stream_, params.data(), static_cast<uint32_t>(params.size()));
}

void PipeWireCamera::StartClock() {
    clockStart_ = MonotonicNanoseconds();
    ticks_ = 0;
    sequence_ = 0;
    framePending_ = false;
    // The first expiry comes after 1 ns, so at once, and then every frame period; ticks_ and
    // sequence_ restart with each streaming session.
    timespec first{0, 1};
    timespec interval{0, static_cast<long>(kFrameNanoseconds)};
    pw_loop_update_timer(loop_, frameClock_, &first, &interval, false);
}

void PipeWireCamera::StopClock() {
    if (frameClock_ != nullptr) {
        pw_loop_update_timer(loop_, frameClock_, nullptr, nullptr, false);
    }
    framePending_ = false;
}

void PipeWireCamera::OnFrameClock(void* data, uint64_t expirations) {
    auto* self = static_cast<PipeWireCamera*>(data);
    if (self->stream_ == nullptr) {
        return;
    }
    // Ticks the loop slept through are skipped, not made up: the next picture
    // carries the time it is due at.
    self->ticks_ += expirations;
    // framePending_ marks a picture as due, so process calls that no tick caused send nothing; the
    // trigger then asks the driving stream for a process cycle.
    self->framePending_ = true;
    pw_stream_trigger_process(self->stream_);
}

void PipeWireCamera::OnProcess(void* data) {
    auto* self = static_cast<PipeWireCamera*>(data);
    if (!self->framePending_ || !self->format_) {
        return;
    }
    // framePending_ is only cleared once a picture is queued, so a missing or too-small buffer
    // leaves the picture due for the next process call.
    pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream_);
    if (buffer == nullptr) {
        return;  // the consumer holds every buffer; the picture waits
    }
    spa_buffer* spa = buffer->buffer;
    spa_data& plane = spa->datas[0];
    const FrameSize size = self->format_->size;
    // bytes equals the buffer size requested in OnParamChanged: 1280 * 480 = 614400 for YUYV at
    // 640 x 480.
    const uint32_t bytes = static_cast<uint32_t>(self->stride_ * size.height);
    if (plane.data == nullptr || plane.maxsize < bytes) {
        // Buffers the server sized for someone else: send them back empty.
        plane.chunk->size = 0;
        pw_stream_queue_buffer(self->stream_, buffer);
        return;
    }
    self->source_.Read(size.width, size.height, self->format_->layout,
                       static_cast<uint8_t*>(plane.data), self->stride_);
    plane.chunk->offset = 0;
    plane.chunk->size = bytes;
    plane.chunk->stride = self->stride_;
    plane.chunk->flags = 0;
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->offset = 0;
        // Tick n is stamped clockStart_ + (n - 1) * period, so after the first tick pts is
        // clockStart_. If the loop sleeps through two ticks, an expirations count of 2 lifts
        // ticks_ from 1 to 3, and at 20 per second pts jumps to clockStart_ + 100 ms.
        header->pts =
            static_cast<int64_t>(self->clockStart_ + (self->ticks_ - 1) * kFrameNanoseconds);
        header->dts_offset = 0;
        header->seq = self->sequence_;
    }
    // sequence_ counts only pictures that were actually queued, so skipped ticks leave no gap in
    // seq.
    ++self->sequence_;
    self->framePending_ = false;
    pw_stream_queue_buffer(self->stream_, buffer);
}

}  // namespace zo::bridge
