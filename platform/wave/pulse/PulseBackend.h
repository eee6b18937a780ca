#pragma once

#include <string>

#include "platform/wave/WaveBackend.h"

struct pa_threaded_mainloop;
struct pa_context;

namespace zo {

// Wave devices of a PulseAudio server (or PipeWire's PulseAudio service).
// Output devices are the server's sinks, input devices its sources except the
// monitors of sinks, each list in the server's index order (the order the
// devices appeared in); product names are the devices' descriptions. WAVE_MAPPER
// follows the server's default sink or source.
//
// The backend connects on first use and again after the connection is lost.
// With no server reachable it has no devices and says why in the trace. A
// stream whose server goes away keeps consuming (output) or producing silence
// (input) in real time, so that every queued header still comes back.
//
// Threads: every call may come from any thread. Sound moves on the backend's
// own PulseAudio thread, which calls into the WaveQueue of each stream.
class PulseBackend : public WaveBackend {
public:
    // `server` is a PulseAudio server address ("unix:/path/native"); empty means
    // the one the user's environment names (PULSE_SERVER, the user's runtime
    // folder).
    explicit PulseBackend(std::string server = {});
    ~PulseBackend() override;
    PulseBackend(const PulseBackend&) = delete;
    PulseBackend& operator=(const PulseBackend&) = delete;

    std::string_view name() const override { return "PulseAudio"; }
    std::vector<WaveDeviceInfo> Devices(WaveDirection direction) override;
    MMRESULT Open(WaveDirection direction, int deviceId, const WaveFormat& format, WaveQueue& queue,
                  std::unique_ptr<WaveBackendStream>& stream) override;

private:
    struct Listed {
        std::uint32_t index;
        std::string name;
        std::string description;
        std::uint16_t channels;
    };

    // All three expect the main loop's lock held.
    bool Connect();
    std::vector<Listed> List(WaveDirection direction);
    // The server's default sink or source by name; empty when it names none.
    std::string DefaultName(WaveDirection direction);

    const std::string server_;
    // The devices as Devices last listed them, per direction (Out, In):
    // device ids are positions in that list, so Open maps an id onto the
    // list the caller chose from, not onto one fetched later, where a device
    // added or removed meanwhile would shift every position. Guarded by the
    // main loop's lock.
    std::vector<Listed> shown_[2];
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool reportedUnreachable_ = false;
};

}  // namespace zo
