#pragma once

#include <cstdint>
#include <memory>

#include "platform/thread/Message.h"
#include "platform/wave/WaveTypes.h"

namespace zo {

class WaveBackend;
class WaveBackendStream;
class WaveQueue;
enum class WaveDirection;

// The wave-out and wave-in services. Devices are numbered 0 to count - 1 in a
// stable order; WAVE_MAPPER (-1) is the system's default device. The lists are
// read fresh on every call. Safe on any thread.
unsigned WaveOutDeviceCount();
unsigned WaveInDeviceCount();
// Fills the product name (cut to 31 characters), the format mask and the
// channel count; MMSYSERR_BADDEVICEID for an unknown id. WAVE_MAPPER describes
// the default device.
MMRESULT WaveOutDeviceCaps(int deviceId, WaveDeviceCaps& caps);
MMRESULT WaveInDeviceCaps(int deviceId, WaveDeviceCaps& caps);
// The id of the device the system uses by default, the one WAVE_MAPPER
// opens; WAVE_MAPPER when the sound system names none of the listed devices.
int WaveOutDefaultDevice();
int WaveInDefaultDevice();

// Whether a format record is a PCM format the wave services can carry: tag 1,
// 8 or 16 bits, one or two channels, 1 Hz to 192 kHz, and block align and bytes
// per second that agree with them.
bool IsValidPcmFormat(const WaveFormat& format);

// One open device, in either direction. Every header given to Write or
// AddBuffer comes back exactly once, marked WHDR_DONE, through the done message
// (MM_WOM_DONE or MM_WIM_DATA) posted to the thread named at open, in the order
// the headers were given. Destruction resets the device (so every queued header
// comes back) and closes it; the done messages may arrive after that.
//
// Threads: any method may be called on any thread; none blocks on the device.
class WaveDevice {
public:
    ~WaveDevice();
    WaveDevice(const WaveDevice&) = delete;
    WaveDevice& operator=(const WaveDevice&) = delete;

    // The value carried in the done messages' wParam; never 0, never reused.
    std::uint32_t handle() const { return handle_; }
    const WaveFormat& format() const { return format_; }

    MMRESULT Prepare(WaveHeader& header);
    // WAVERR_STILLPLAYING while the header is queued.
    MMRESULT Unprepare(WaveHeader& header);
    // Takes every queued header off as done, oldest first. Output sound the
    // device still holds is dropped; input stops.
    MMRESULT Reset();

protected:
    WaveDevice(std::uint32_t handle, const WaveFormat& format);
    MMRESULT Connect(WaveDirection direction, int deviceId, ThreadId notifyThread);
    MMRESULT Queue(WaveHeader& header);
    void SetRunning(bool running);

    std::unique_ptr<WaveQueue> queue_;
    std::shared_ptr<WaveBackend> backend_;
    std::unique_ptr<WaveBackendStream> stream_;

private:
    const std::uint32_t handle_;
    const WaveFormat format_;
};

// A wave-out device: plays the headers written to it, one after the other.
class WaveOut : public WaveDevice {
public:
    // Opens output device `deviceId` with the format; MM_WOM_DONE goes to
    // notifyThread (0 for no notification).
    [[nodiscard]] static MMRESULT Open(std::unique_ptr<WaveOut>& out, int deviceId,
                                       const WaveFormat& format, ThreadId notifyThread);

    MMRESULT Write(WaveHeader& header);
    MMRESULT Pause();
    MMRESULT Restart();

private:
    using WaveDevice::WaveDevice;
};

// A wave-in device: fills the headers added to it while started.
class WaveIn : public WaveDevice {
public:
    [[nodiscard]] static MMRESULT Open(std::unique_ptr<WaveIn>& in, int deviceId,
                                       const WaveFormat& format, ThreadId notifyThread);

    MMRESULT AddBuffer(WaveHeader& header);
    MMRESULT Start();
    // Stops recording: the header being filled comes back with what it holds,
    // the empty ones stay queued.
    MMRESULT Stop();
    // Stops recording and takes every queued header off as done.
    MMRESULT Reset();

private:
    using WaveDevice::WaveDevice;
};

}  // namespace zo
