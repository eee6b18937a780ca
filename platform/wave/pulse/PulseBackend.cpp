/*
 * Plays and records wave sound through a PulseAudio server on a threaded main loop that the
 * backend starts when it is built and stops when it is destroyed. Devices connects on demand,
 * lists the sinks or sources and keeps that list per direction. Open maps a device id onto the
 * kept list and builds a PulseStream, whose Connect blocks on the loop until the stream is ready.
 * From then on the loop's thread drives each stream through callbacks that pull playback bytes
 * from its WaveQueue or push captured bytes into it. Calls from other threads take the loop's
 * lock, and their waits release it through pa_threaded_mainloop_wait until a callback signals.
 */
#include "platform/wave/pulse/PulseBackend.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/thread/Event.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Holds the main loop's lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    // Members below that touch the context or a stream from outside the loop's thread do so inside
    // one of these, so an early return still unlocks.
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// The capture fragment and the playback request size (minreq) both use this length, so sound
// crosses to and from the server in pieces of about 10 ms.
constexpr std::uint32_t kStepMs = 10;
// The latency asked of the server for playback, which it shares between the
// stream's buffer and the device's own (about 40 and 20 ms): short, so that
// "done" stays close to "heard", and raised each time the server finds the
// buffer empty (this process's sound thread came too late on a busy machine,
// and the listener heard a gap), up to where a thread that late is rare.
constexpr std::uint32_t kPlaybackLatencyMs = 60;
// Each underflow adds this much to the latency asked. From 60 ms the steps go to 100, 140, 180 and
// stop at the 220 ms cap, after which underflows change nothing.
constexpr std::uint32_t kPlaybackGrowthMs = 40;
constexpr std::uint32_t kPlaybackLatencyMaxMs = 220;

// Rounds down to whole frames so a buffer never splits a frame. At 44100 Hz 16-bit stereo (176400
// bytes a second, blockAlign 4), 60 ms gives 10584 bytes and 10 ms gives 1764; at 11025 Hz 8-bit
// mono, 10 ms gives 110.
std::uint32_t BytesFor(const WaveFormat& format, std::uint32_t ms) {
    return format.avgBytesPerSec * ms / 1000 / format.blockAlign * format.blockAlign;
}

// One PulseAudio stream bound to one WaveQueue and one direction, created by PulseBackend::Open.
class PulseStream : public WaveBackendStream {
public:
    PulseStream(pa_threaded_mainloop* loop, WaveDirection direction, const WaveFormat& format,
                WaveQueue& queue)
        : loop_(loop), direction_(direction), format_(format), queue_(queue) {}

    // Every callback is removed under the lock before disconnecting, and only then is the silence
    // thread stopped. Once its callback is gone, OnState can no longer start another thread, so
    // the join waits for the last one; the event is set even when no thread ran.
    ~PulseStream() override {
        {
            LoopLock lock(loop_);
            if (stream_ != nullptr) {
                // Once the callbacks are gone and the lock is released, the
                // PulseAudio thread never touches the queue again.
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_set_write_callback(stream_, nullptr, nullptr);
                pa_stream_set_read_callback(stream_, nullptr, nullptr);
                pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
        }
        stopZombie_.Set();
        if (zombie_.joinable()) {
            zombie_.join();
        }
    }

    // Expects the main loop's lock held.
    MMRESULT Connect(pa_context* context, const char* device) {
        // Only 8-bit unsigned and 16-bit little-endian signed samples are asked for, and any other
        // bit depth maps to the 16-bit form. A rate or channel count the library rejects fails
        // here with WAVERR_BADFORMAT, before any stream exists.
        pa_sample_spec sampleFormat{};
        sampleFormat.format = format_.bitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
        sampleFormat.rate = format_.samplesPerSec;
        sampleFormat.channels = static_cast<std::uint8_t>(format_.channels);
        if (!pa_sample_spec_valid(&sampleFormat)) {
            return WAVERR_BADFORMAT;
        }
        const bool out = direction_ == WaveDirection::Out;
        stream_ = pa_stream_new(context, out ? "VX4Skype playback" : "VX4Skype capture",
                                &sampleFormat, nullptr);
        if (stream_ == nullptr) {
            return MMSYSERR_NOMEM;
        }
        pa_stream_set_state_callback(stream_, &PulseStream::OnState, this);
        pa_buffer_attr attr{};
        // The value -1 leaves maxlength and prebuf to the server. Both tlength and fragsize are
        // set whatever the direction: tlength matters only for playback and fragsize only for
        // capture.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        // Captured sound is handed over in small steps.
        attr.tlength = BytesFor(format_, playbackLatencyMs_);
        attr.minreq = BytesFor(format_, kStepMs);
        attr.fragsize = BytesFor(format_, kStepMs);
        // ADJUST_LATENCY makes tlength the whole latency, shared between the stream and the
        // device. Capture starts corked, so nothing is recorded before RunningChanged(true)
        // uncorks it.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                          (out ? 0 : PA_STREAM_START_CORKED));
        int result;
        if (out) {
            pa_stream_set_write_callback(stream_, &PulseStream::OnWrite, this);
            pa_stream_set_underflow_callback(stream_, &PulseStream::OnUnderflow, this);
            result = pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr);
        } else {
            pa_stream_set_read_callback(stream_, &PulseStream::OnRead, this);
            result = pa_stream_connect_record(stream_, device, &attr, flags);
        }
        // A failed connect leaves stream_ set, so the destructor still disconnects and releases
        // it.
        if (result < 0) {
            return MMSYSERR_ERROR;
        }
        // The wait releases the lock while asleep and OnState wakes it. ready_ is set only here,
        // so a stream that fails while connecting returns an error instead of starting the silence
        // thread.
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) {
                if (out) {
                    TraceBuffer(stream_, "wave: PulseAudio playback holds ");
                }
                ready_ = true;
                return MMSYSERR_NOERROR;
            }
            if (!PA_STREAM_IS_GOOD(state)) {
                Trace(std::string("wave: PulseAudio stream failed: ") +
                      pa_strerror(pa_context_errno(context)));
                return MMSYSERR_ERROR;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Corking pauses the server side of the stream. Before the stream is ready, or after it has
    // failed, this does nothing. The operation is released at once because its result is not
    // awaited.
    void RunningChanged(bool running) override {
        LoopLock lock(loop_);
        if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            if (pa_operation* op = pa_stream_cork(stream_, running ? 0 : 1, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        }
    }

    // Discards the data the server holds for this stream, without waiting for the operation to
    // finish; it does nothing unless the stream is ready.
    void Flush() override {
        LoopLock lock(loop_);
        if (stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) {
                pa_operation_unref(op);
            }
        }
    }

private:
    // Runs on the loop's thread for each state change. A stream that was ready and then fails or
    // ends starts the silence thread once, and the signal also wakes Connect's wait.
    static void OnState(pa_stream* stream, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && me->ready_ &&
            !me->zombie_.joinable()) {
            me->StartZombie();
        }
        pa_threaded_mainloop_signal(me->loop_, 0);
    }

    // Writes into the server's own buffer: the queue fills what it can and the rest is silence,
    // 0x80 for unsigned 8-bit and 0 for signed 16-bit. For example, when 1764 bytes are asked and
    // 600 are queued, 600 bytes of sound and 1164 of silence go out.
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        void* data = nullptr;
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || data == nullptr) {
            return;
        }
        const std::size_t played = me->queue_.Pull(data, bytes);
        // An empty queue plays silence, so that sound written later starts at
        // once instead of after the server has refilled its buffer.
        std::memset(static_cast<char*>(data) + played, me->format_.bitsPerSample == 8 ? 0x80 : 0,
                    bytes - played);
        pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE);
    }

    // Runs on the loop's thread when playback ran dry. It asks for 40 ms more target length while
    // keeping the other attributes the server reports, and once at the cap it asks nothing more.
    static void OnUnderflow(pa_stream* stream, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const pa_buffer_attr* current = pa_stream_get_buffer_attr(stream);
        if (current == nullptr || me->playbackLatencyMs_ >= kPlaybackLatencyMaxMs) {
            return;
        }
        me->playbackLatencyMs_ =
            std::min(me->playbackLatencyMs_ + kPlaybackGrowthMs, kPlaybackLatencyMaxMs);
        pa_buffer_attr attr = *current;
        attr.tlength = BytesFor(me->format_, me->playbackLatencyMs_);
        if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, &OnBufferGrown, me)) {
            pa_operation_unref(op);
        }
    }

    // What the server made of the request, which it may round.
    static void OnBufferGrown(pa_stream* stream, int success, void* self) {
        const auto* me = static_cast<PulseStream*>(self);
        if (success == 0) {
            Trace("wave: PulseAudio playback ran dry; its buffer cannot grow");
            return;
        }
        // Reads the attributes after the change, so the trace shows the length the server settled
        // on.
        me->TraceBuffer(stream, "wave: PulseAudio playback ran dry; it now holds ");
    }

    // Converts the server's target length back to milliseconds: 10584 bytes at 176400 bytes a
    // second traces as 60 ms. Nothing is traced when the attributes are not available.
    void TraceBuffer(pa_stream* stream, const char* what) const {
        if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream)) {
            Trace(what +
                  std::to_string(std::uint64_t{attr->tlength} * 1000 / format_.avgBytesPerSec) +
                  " ms at the server");
        }
    }

    // Drains every fragment that is ready. A peek with no data and a size of 0 means nothing is
    // there and must not be dropped. No data with a nonzero size is a hole the server reports,
    // kept as silence of that length so the recording's timing holds.
    static void OnRead(pa_stream* stream, std::size_t, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
            if (bytes == 0) {
                break;
            }
            if (data != nullptr) {
                me->queue_.Push(data, bytes);
            } else {
                me->PushSilence(bytes);  // a hole in the recording
            }
            pa_stream_drop(stream);
        }
    }

    // silence_ is a member so that repeated holes reuse its storage.
    void PushSilence(std::size_t bytes) {
        silence_.assign(bytes, format_.bitsPerSample == 8 ? static_cast<char>(0x80) : 0);
        queue_.Push(silence_.data(), silence_.size());
    }

    // The server is gone: keep time on a thread of our own so that queued
    // headers still come back and the threads above never stall.
    void StartZombie() {
        Trace("wave: PulseAudio stream lost; the device goes on in silence");
        // Every 10 ms an output pulls one step's worth and throws it away, and an input pushes one
        // step of silence. This goes on until the destructor sets stopZombie_.
        zombie_ = std::thread([this] {
            std::vector<char> buffer(BytesFor(format_, kStepMs));
            const char fill = format_.bitsPerSample == 8 ? static_cast<char>(0x80) : 0;
            while (!stopZombie_.Wait(kStepMs)) {
                // Refilled each round because an output Pull writes into the buffer.
                std::fill(buffer.begin(), buffer.end(), fill);
                if (direction_ == WaveDirection::Out) {
                    queue_.Pull(buffer.data(), buffer.size());
                } else {
                    queue_.Push(buffer.data(), buffer.size());
                }
            }
        });
    }

    pa_threaded_mainloop* const loop_;
    const WaveDirection direction_;
    const WaveFormat format_;
    WaveQueue& queue_;
    pa_stream* stream_ = nullptr;
    // Set once the stream first reaches READY; OnState reads it so that only a stream lost after
    // it worked falls back to silence.
    bool ready_ = false;
    std::uint32_t playbackLatencyMs_ = kPlaybackLatencyMs;  // the main loop's thread only
    std::vector<char> silence_;
    Event stopZombie_;
    std::thread zombie_;
};

// Collects device fields from the listing callbacks, which fill it on the loop's thread while List
// waits.
struct ListRequest {
    pa_threaded_mainloop* loop;
    std::vector<std::tuple<std::uint32_t, std::string, std::string, std::uint16_t>> found;
};

// Called once per sink and a last time with eol set; each call signals so that List rechecks
// whether the operation has finished.
void OnSink(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* request = static_cast<ListRequest*>(userdata);
    if (eol == 0 && info != nullptr) {
        request->found.emplace_back(info->index, info->name ? info->name : "",
                                    info->description ? info->description : "",
                                    info->sample_spec.channels);
    }
    pa_threaded_mainloop_signal(request->loop, 0);
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* request = static_cast<ListRequest*>(userdata);
    // Monitors of sinks carry a sink index here and are left out of the input list.
    if (eol == 0 && info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
        request->found.emplace_back(info->index, info->name ? info->name : "",
                                    info->description ? info->description : "",
                                    info->sample_spec.channels);
    }
    pa_threaded_mainloop_signal(request->loop, 0);
}

struct DefaultsRequest {
    pa_threaded_mainloop* loop;
    std::string sink;
    std::string source;
};

// Names the server does not give are stored as empty strings, which DefaultName returns as no
// default.
void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* request = static_cast<DefaultsRequest*>(userdata);
    if (info != nullptr) {
        request->sink = info->default_sink_name ? info->default_sink_name : "";
        request->source = info->default_source_name ? info->default_source_name : "";
    }
    pa_threaded_mainloop_signal(request->loop, 0);
}

// Wakes Connect's wait on each context state change; the userdata is the loop itself.
void OnContextState(pa_context*, void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

// With no loop thread the backend has no devices: Devices returns an empty list and Open returns
// MMSYSERR_NODRIVER.
PulseBackend::PulseBackend(std::string server) : server_(std::move(server)) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ != nullptr && pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
    if (loop_ == nullptr) {
        Trace("wave: cannot start the PulseAudio client thread; running with no audio devices");
    }
}

// The context is dropped under the lock, with its state callback cleared first so that no callback
// runs for this disconnect. The loop is stopped and freed after the lock scope ends.
PulseBackend::~PulseBackend() {
    if (loop_ == nullptr) {
        return;
    }
    {
        LoopLock lock(loop_);
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

// Reuses a ready context; any other one, failed or lost with its server, is released and replaced,
// so each call after a loss tries again. NOAUTOSPAWN keeps the library from starting a daemon when
// none answers. reportedUnreachable_ limits the traces to one per change between unreachable and
// connected.
bool PulseBackend::Connect() {
    if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        return true;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "VX4Skype");
    if (context_ == nullptr) {
        return false;
    }
    pa_context_set_state_callback(context_, &OnContextState, loop_);
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                if (reportedUnreachable_) {
                    Trace("wave: connected to the PulseAudio server");
                }
                reportedUnreachable_ = false;
                return true;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            // Sleeps with the lock released until OnContextState signals.
            pa_threaded_mainloop_wait(loop_);
        }
    }
    // The error text is read before the context is released below.
    if (!reportedUnreachable_) {
        Trace(std::string("wave: no PulseAudio server reachable at ") +
              (server_.empty() ? "the default address" : server_) + " (" +
              pa_strerror(pa_context_errno(context_)) + "); running with no audio devices");
        reportedUnreachable_ = true;
    }
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_unref(context_);
    context_ = nullptr;
    return false;
}

// Returns an empty list when no server is reachable or the request cannot be sent. A device with
// an empty description shows its name, and the list is sorted by the server's index.
std::vector<PulseBackend::Listed> PulseBackend::List(WaveDirection direction) {
    std::vector<Listed> list;
    if (!Connect()) {
        return list;
    }
    ListRequest request{loop_, {}};
    pa_operation* op = direction == WaveDirection::Out
                           ? pa_context_get_sink_info_list(context_, &OnSink, &request)
                           : pa_context_get_source_info_list(context_, &OnSource, &request);
    if (op == nullptr) {
        return list;
    }
    // Each callback signals, so the state is rechecked after every device and after the end
    // marker.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
    for (auto& [index, name, description, channels] : request.found) {
        list.push_back(Listed{index, name, description.empty() ? name : description, channels});
    }
    std::sort(list.begin(), list.end(),
              [](const Listed& a, const Listed& b) { return a.index < b.index; });
    return list;
}

// Only Devices calls this, right after List returned devices, so the context is connected. Returns
// an empty string when the request cannot be sent.
std::string PulseBackend::DefaultName(WaveDirection direction) {
    DefaultsRequest request{loop_, {}, {}};
    pa_operation* op = pa_context_get_server_info(context_, &OnServerInfo, &request);
    if (op == nullptr) {
        return {};
    }
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
    return direction == WaveDirection::Out ? request.sink : request.source;
}

std::vector<WaveDeviceInfo> PulseBackend::Devices(WaveDirection direction) {
    std::vector<WaveDeviceInfo> devices;
    if (loop_ == nullptr) {
        return devices;
    }
    LoopLock lock(loop_);
    // The list is kept even when empty, and an empty one makes Open fetch its own.
    std::vector<Listed>& shown = shown_[direction == WaveDirection::Out ? 0 : 1];
    shown = List(direction);
    // A default source that is an output's monitor is not listed, so then no
    // device is the default.
    const std::string byDefault = shown.empty() ? std::string() : DefaultName(direction);
    // Channels are capped at 2. The default is matched by the device's name, not its description,
    // and an empty default name marks nothing.
    for (const Listed& listed : shown) {
        // The server converts any rate and layout, so every standard format
        // is available.
        devices.push_back(
            WaveDeviceInfo{listed.description, WAVE_FORMAT_STANDARD_MASK,
                           static_cast<std::uint16_t>(std::min<int>(listed.channels, 2)),
                           !byDefault.empty() && listed.name == byDefault});
    }
    return devices;
}

MMRESULT PulseBackend::Open(WaveDirection direction, int deviceId, const WaveFormat& format,
                            WaveQueue& queue, std::unique_ptr<WaveBackendStream>& stream) {
    if (loop_ == nullptr) {
        return MMSYSERR_NODRIVER;
    }
    auto opened = std::make_unique<PulseStream>(loop_, direction, format, queue);
    {
        LoopLock lock(loop_);
        // If Devices has not yet listed this direction, or listed nothing, Open uses a fresh
        // listing instead.
        const std::vector<Listed>& shown = shown_[direction == WaveDirection::Out ? 0 : 1];
        const std::vector<Listed> devices = shown.empty() ? List(direction) : shown;
        if (devices.empty()) {
            return MMSYSERR_NODRIVER;
        }
        // WAVE_MAPPER passes a null device name, so the server uses its default sink or source.
        // Any id below WAVE_MAPPER or past the list is refused.
        if (deviceId < WAVE_MAPPER || deviceId >= static_cast<int>(devices.size())) {
            return MMSYSERR_BADDEVICEID;
        }
        const char* device = deviceId == WAVE_MAPPER
                                 ? nullptr
                                 : devices[static_cast<std::size_t>(deviceId)].name.c_str();
        const MMRESULT result = opened->Connect(context_, device);
        if (result != MMSYSERR_NOERROR) {
            return result;  // `opened` is released below, after the lock
        }
    }
    // The caller's pointer is set only on success, so after an error it still holds what it held.
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
}

}  // namespace zo
