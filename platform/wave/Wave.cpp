/*
 * Implements the wave-out and wave-in services on the backend returned by WaveBackendInUse. The
 * free functions ask the backend for its device list on each call and turn it into counts,
 * capabilities and the default id. A WaveDevice pairs a WaveQueue, which holds headers and posts
 * the done messages, with a backend stream; Connect creates both. The methods of WaveOut and
 * WaveIn become calls on that queue and stream. Open hands a device to the caller only when
 * Connect succeeded.
 */
#include "platform/wave/Wave.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/trace/Trace.h"
#include "platform/wave/WaveBackend.h"

namespace zo {
namespace {

// Handles start at 1 and only increase, so 0 is not handed out; fetch_add keeps them distinct
// across threads.
std::atomic<std::uint32_t> nextHandle{1};

// Cuts a name to the 31 bytes of a product name without splitting a UTF-8
// sequence, so that a cut name is still valid text.
void CopyProductName(const std::string& name, WaveDeviceCaps& caps) {
    std::size_t length = std::min(name.size(), WaveDeviceCaps::kProductNameSize - 1);
    if (length < name.size()) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, and stepping back over them puts
        // the cut at the start of a character. With a 31-byte limit, if byte 31 continues a
        // character whose lead byte is byte 30, the copy keeps 30 bytes.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(caps.productName, name.data(), length);
    caps.productName[length] = '\0';
}

unsigned DeviceCount(WaveDirection direction) {
    return static_cast<unsigned>(WaveBackendInUse()->Devices(direction).size());
}

MMRESULT DeviceCaps(WaveDirection direction, int deviceId, WaveDeviceCaps& caps) {
    // caps is cleared first, so an error return leaves no stale fields in it.
    caps = WaveDeviceCaps{};
    const auto devices = WaveBackendInUse()->Devices(direction);
    if (deviceId == WAVE_MAPPER) {
        // The default device may be any of them; it takes every format the
        // services can carry, converting where the hardware cannot.
        if (devices.empty()) {
            return MMSYSERR_NODRIVER;
        }
        CopyProductName(
            direction == WaveDirection::Out ? "Wave mapper output" : "Wave mapper input", caps);
        // The mapper reports the standard mask plus every device's formats, and two channels,
        // whatever the devices themselves offer.
        caps.formats = WAVE_FORMAT_STANDARD_MASK;
        caps.channels = 2;
        for (const auto& device : devices) {
            caps.formats |= device.formats;
        }
        return MMSYSERR_NOERROR;
    }
    // Negative ids other than WAVE_MAPPER, and ids past the end of the list, are refused.
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const auto& device = devices[static_cast<std::size_t>(deviceId)];
    CopyProductName(device.name, caps);
    caps.formats = device.formats;
    caps.channels = device.channels;
    return MMSYSERR_NOERROR;
}

int DefaultDevice(WaveDirection direction) {
    const auto devices = WaveBackendInUse()->Devices(direction);
    // The first device marked default wins; when none is marked, WAVE_MAPPER is returned.
    for (std::size_t id = 0; id < devices.size(); ++id) {
        if (devices[id].isDefault) {
            return static_cast<int>(id);
        }
    }
    return WAVE_MAPPER;
}

}  // namespace

unsigned WaveOutDeviceCount() {
    return DeviceCount(WaveDirection::Out);
}
unsigned WaveInDeviceCount() {
    return DeviceCount(WaveDirection::In);
}

MMRESULT WaveOutDeviceCaps(int deviceId, WaveDeviceCaps& caps) {
    return DeviceCaps(WaveDirection::Out, deviceId, caps);
}

MMRESULT WaveInDeviceCaps(int deviceId, WaveDeviceCaps& caps) {
    return DeviceCaps(WaveDirection::In, deviceId, caps);
}

int WaveOutDefaultDevice() {
    return DefaultDevice(WaveDirection::Out);
}
int WaveInDefaultDevice() {
    return DefaultDevice(WaveDirection::In);
}

bool IsValidPcmFormat(const WaveFormat& format) {
    if (format.formatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
        return false;
    }
    if (format.channels < 1 || format.channels > 2) {
        return false;
    }
    if (format.samplesPerSec < 1 || format.samplesPerSec > 192000) {
        return false;
    }
    // Block align is the bytes per frame: 16-bit stereo gives 4, so 44100 Hz must state 176400
    // bytes per second.
    const unsigned align = format.bitsPerSample / 8u * format.channels;
    return format.blockAlign == align && format.avgBytesPerSec == format.samplesPerSec * align;
}

WaveDevice::WaveDevice(std::uint32_t handle, const WaveFormat& format)
    : handle_(handle), format_(format) {}

WaveDevice::~WaveDevice() {
    // queue_ is null after a failed Connect, and then there is nothing to reset.
    if (queue_) {
        Reset();
    }
    // The stream goes first: once it is gone no backend thread touches the
    // queue any more.
    stream_.reset();
    queue_.reset();
}

MMRESULT WaveDevice::Connect(WaveDirection direction, int deviceId, ThreadId notifyThread) {
    if (!IsValidPcmFormat(format_)) {
        return WAVERR_BADFORMAT;
    }
    backend_ = WaveBackendInUse();
    // The queue is made before the backend's Open, which receives a reference to it.
    queue_ = std::make_unique<WaveQueue>(
        notifyThread, direction == WaveDirection::Out ? MM_WOM_DONE : MM_WIM_DATA, handle_);
    // Output plays as soon as something is written; input waits for Start.
    queue_->SetRunning(direction == WaveDirection::Out);
    const MMRESULT result = backend_->Open(direction, deviceId, format_, *queue_, stream_);
    // On failure both the stream and the queue are dropped, so a null queue_ marks a device that
    // never opened.
    if (result != MMSYSERR_NOERROR) {
        stream_.reset();
        queue_.reset();
        Trace("wave: cannot open " +
              std::string(direction == WaveDirection::Out ? "output" : "input") + " device " +
              std::to_string(deviceId) + " on " + std::string(backend_->name()) + " (result " +
              std::to_string(result) + ")");
    }
    return result;
}

MMRESULT WaveDevice::Prepare(WaveHeader& header) {
    return queue_->Prepare(header);
}
MMRESULT WaveDevice::Unprepare(WaveHeader& header) {
    return queue_->Unprepare(header);
}

MMRESULT WaveDevice::Queue(WaveHeader& header) {
    return queue_->Add(header);
}

void WaveDevice::SetRunning(bool running) {
    queue_->SetRunning(running);
    stream_->RunningChanged(running);
}

MMRESULT WaveDevice::Reset() {
    // Headers come back through the queue first; the stream then discards whatever sound it still
    // holds.
    queue_->CompleteAll();
    stream_->Flush();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::Open(std::unique_ptr<WaveOut>& out, int deviceId, const WaveFormat& format,
                       ThreadId notifyThread) {
    // out is cleared first, so after a failure the caller holds no device. A device whose Connect
    // failed is destroyed here.
    out.reset();
    std::unique_ptr<WaveOut> device(new WaveOut(nextHandle.fetch_add(1), format));
    const MMRESULT result = device->Connect(WaveDirection::Out, deviceId, notifyThread);
    if (result == MMSYSERR_NOERROR) {
        out = std::move(device);
    }
    return result;
}

MMRESULT WaveOut::Write(WaveHeader& header) {
    return Queue(header);
}

// Pause and Restart only switch the running state of the queue and the stream; queued headers stay
// where they are.
MMRESULT WaveOut::Pause() {
    SetRunning(false);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOut::Restart() {
    SetRunning(true);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveIn::Open(std::unique_ptr<WaveIn>& in, int deviceId, const WaveFormat& format,
                      ThreadId notifyThread) {
    in.reset();
    std::unique_ptr<WaveIn> device(new WaveIn(nextHandle.fetch_add(1), format));
    const MMRESULT result = device->Connect(WaveDirection::In, deviceId, notifyThread);
    if (result == MMSYSERR_NOERROR) {
        in = std::move(device);
    }
    return result;
}

MMRESULT WaveIn::AddBuffer(WaveHeader& header) {
    return Queue(header);
}

MMRESULT WaveIn::Start() {
    SetRunning(true);
    return MMSYSERR_NOERROR;
}

// Marks the device stopped before the base Reset hands every header back.
MMRESULT WaveIn::Reset() {
    SetRunning(false);
    return WaveDevice::Reset();
}

MMRESULT WaveIn::Stop() {
    SetRunning(false);
    queue_->CompletePartial();
    return MMSYSERR_NOERROR;
}

}  // namespace zo
