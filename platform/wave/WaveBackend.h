#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wave/WaveQueue.h"
#include "platform/wave/WaveTypes.h"

namespace zo {

// The contract a wave backend fulfils. The wave services (Wave.h) keep the
// headers, flags and done messages in a WaveQueue; a backend only moves sound
// between real or simulated devices and that queue. Nothing above
// platform/wave includes this header.

enum class WaveDirection { Out, In };

// One device as the backend lists it. The list is read fresh on every call and
// a device's id is its position in it, so the order must be stable while the
// devices do not change.
struct WaveDeviceInfo {
    std::string name;  // full name; the services cut it to a product name
    std::uint32_t formats = WAVE_FORMAT_STANDARD_MASK;
    std::uint16_t channels = 2;
    // The device the sound system uses by default for this direction (what
    // WAVE_MAPPER opens); the user chooses it in the desktop's sound settings.
    bool isDefault = false;
};

// A device opened by a backend, feeding or draining one WaveQueue.
// Destroying it stops every call into the queue before it returns.
class WaveBackendStream {
public:
    virtual ~WaveBackendStream() = default;
    // Called after the queue's running state changed (pause/restart, start/stop).
    virtual void RunningChanged(bool running) = 0;
    // Called after a reset took every header off the queue: sound the device
    // still buffers for output is dropped.
    virtual void Flush() = 0;
};

class WaveBackend {
public:
    virtual ~WaveBackend() = default;

    virtual std::string_view name() const = 0;
    virtual std::vector<WaveDeviceInfo> Devices(WaveDirection direction) = 0;
    // Opens device `deviceId` (or the default device for WAVE_MAPPER) with a
    // PCM format the caller has checked for consistency. Returns
    // MMSYSERR_BADDEVICEID for an unknown id, WAVERR_BADFORMAT for a format the
    // device cannot take, MMSYSERR_NODRIVER when the sound system is missing.
    virtual MMRESULT Open(WaveDirection direction, int deviceId, const WaveFormat& format,
                          WaveQueue& queue, std::unique_ptr<WaveBackendStream>& stream) = 0;
};

// The backend the wave services use. On first use it is chosen by the variable
// VX4SKYPE_WAVE: "sim" picks the simulated devices, anything else (or nothing)
// the PulseAudio server. Safe on any thread.
std::shared_ptr<WaveBackend> WaveBackendInUse();

// Replaces the backend for devices opened from now on (tests, tools); null
// makes the next use choose again. Devices already open keep the backend they
// were opened on.
void UseWaveBackend(std::shared_ptr<WaveBackend> backend);

}  // namespace zo
