/*
 * Simulates wave devices in memory: speakers record what is played to them, and microphones play
 * back given samples. Loopback pairs carry whatever is played into their output side to their
 * input side, as 48 kHz mono samples on a shared cable. Open makes a SimStream per device and
 * registers it, and the stream's destructor unregisters it through Detach. Time moves either on a
 * thread that ticks in real time or through explicit Advance calls. Each step moves every output
 * stream first and then every input stream, all under the backend's mutex.
 */
#include "platform/wave/sim/SimBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/trace/Trace.h"
#include "platform/wave/WavFile.h"
#include "platform/wave/sim/SimSound.h"

namespace zo {
namespace {

// Loopbacks carry mono sound at this rate, whatever their two sides are opened
// with.
constexpr std::uint32_t kLoopbackRate = 48000;
// At most one second waits in a loopback for its input to take it.
constexpr std::size_t kLoopbackLimit = kLoopbackRate;
// Advance splits time into steps of this length, and the real-time clock wakes this often.
constexpr std::uint32_t kStepMs = 10;

// Each standard rate found sets four bits, one nibble per rate with 11025 lowest, matching the
// four WAVE_FORMAT flags each rate has. Other rates, 48000 among them, add nothing, so rates
// {44100, 48000} give 0xF00.
std::uint32_t MaskForRates(const std::vector<std::uint32_t>& rates) {
    std::uint32_t mask = 0;
    const std::uint32_t standard[] = {11025, 22050, 44100};
    for (int i = 0; i < 3; ++i) {
        if (std::find(rates.begin(), rates.end(), standard[i]) != rates.end()) {
            mask |= 0xFu << (4 * i);
        }
    }
    return mask;
}

// Frames that `ms` more of device time bring at `rate`, carrying the remainder
// so that no fraction of a frame is lost between steps.
std::size_t FramesFor(std::uint32_t rate, std::uint32_t ms, std::uint64_t& remainder) {
    // At 11025 Hz, 10 ms steps give 110, 110, 110 and then 111 frames, as the remainder goes 250,
    // 500, 750 and back to 0; 40 ms thus bring exactly 441 frames.
    const std::uint64_t scaled = static_cast<std::uint64_t>(rate) * ms + remainder;
    remainder = scaled % 1000;
    return static_cast<std::size_t>(scaled / 1000);
}

}  // namespace

// One simulated device; the fields it uses depend on kind.
struct SimBackend::Device {
    enum class Kind { Microphone, Speaker, LoopbackOut, LoopbackIn };
    struct Cable {
        std::deque<std::int16_t> samples;
        // Counts open streams on the loopback's input side; while it is 0, the output side drops
        // what it plays instead of filling the cable.
        int openInputs = 0;
    };

    Kind kind;
    std::string name;
    // Microphone.
    std::uint32_t rate = kLoopbackRate;
    std::vector<std::int16_t> sound;
    // Index of the next sample of sound to play. It only moves forward, so a microphone plays its
    // sound once and then silence.
    std::size_t position = 0;
    // Speaker.
    std::vector<char> received;
    // Format of the last stream opened on this speaker.
    WaveFormat format;
    // Loopback, shared by its two sides.
    std::shared_ptr<Cable> cable;
};

// Moves sound between one WaveQueue and one simulated device, as much as each Step's milliseconds
// allow.
class SimStream : public WaveBackendStream {
public:
    // For output the resampler converts the queue's rate to 48 kHz. For input it converts the
    // device's rate to the queue's rate, and a loopback input keeps the 48 kHz default rate, so
    // its cable is read at the cable's own rate.
    SimStream(SimBackend& backend, WaveDirection direction, SimBackend::Device& device,
              const WaveFormat& format, WaveQueue& queue)
        : backend_(backend),
          direction_(direction),
          device_(device),
          format_(format),
          queue_(queue),
          resampler_(direction == WaveDirection::Out ? format.samplesPerSec : device.rate,
                     direction == WaveDirection::Out ? kLoopbackRate : format.samplesPerSec) {}

    // Unregisters under the backend's lock, so no later step reaches this stream.
    ~SimStream() override { backend_.Detach(this); }

    // Pausing needs nothing here because StepIn checks queue_.running() on every step.
    void RunningChanged(bool) override {}
    void Flush() override {}

    // Runs with the backend's lock held.
    void Step(std::uint32_t ms) {
        // Frames at the queue's own rate for this step: output pulls exactly this many, and input
        // cuts or pads its resampled sound to this count.
        const std::size_t frames = FramesFor(format_.samplesPerSec, ms, frameRemainder_);
        if (direction_ == WaveDirection::Out) {
            StepOut(frames);
        } else {
            StepIn(ms, frames);
        }
    }

    WaveDirection direction() const { return direction_; }
    SimBackend::Device& device() { return device_; }

private:
    void StepOut(std::size_t frames) {
        // A whole step is pulled whether or not anything listens, so the queue drains in device
        // time.
        buffer_.assign(frames * format_.blockAlign, 0);
        const std::size_t played = queue_.Pull(buffer_.data(), buffer_.size());
        // A speaker keeps only the bytes actually played, so gaps add nothing to received.
        if (device_.kind == SimBackend::Device::Kind::Speaker) {
            device_.received.insert(device_.received.end(), buffer_.begin(),
                                    buffer_.begin() + static_cast<std::ptrdiff_t>(played));
            return;
        }
        auto& cable = *device_.cable;
        // With no input open, the step's sound is thrown away after the pull.
        if (cable.openInputs == 0) {
            return;
        }
        // What was not played (a pause, an empty queue) is silence on the cable.
        if (format_.bitsPerSample == 8) {
            // buffer_ starts zeroed, which is already silence for 16-bit sound; unsigned 8-bit
            // silence is 0x80.
            std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(played), buffer_.end(),
                      static_cast<char>(0x80));
        }
        mono_.clear();
        AppendAsMono16(buffer_.data(), buffer_.size(), format_, mono_);
        resampled_.clear();
        resampler_.Process(mono_.data(), mono_.size(), resampled_);
        cable.samples.insert(cable.samples.end(), resampled_.begin(), resampled_.end());
        // The oldest samples go first, so a cable no input reads for a while holds only its last
        // second.
        while (cable.samples.size() > kLoopbackLimit) {
            cable.samples.pop_front();
        }
    }

    void StepIn(std::uint32_t ms, std::size_t frames) {
        // Frames at the device's rate for the same span, so 10 ms of a 48 kHz cable is 480
        // samples. mono_ starts as that many zeros, so whatever the device cannot supply is
        // silence.
        const std::size_t native = FramesFor(device_.rate, ms, nativeRemainder_);
        const bool running = queue_.running();
        mono_.assign(native, 0);
        if (device_.kind == SimBackend::Device::Kind::Microphone) {
            // A stopped microphone keeps its place, so its sound resumes where it left off.
            if (!running) {
                return;
            }
            for (std::size_t i = 0; i < native && device_.position < device_.sound.size(); ++i) {
                mono_[i] = device_.sound[device_.position++];
            }
        } else {
            // A loopback is drained even while its input is stopped, so sound from that time is
            // lost rather than arriving late.
            auto& samples = device_.cable->samples;
            const std::size_t take = std::min(native, samples.size());
            std::copy_n(samples.begin(), take, mono_.begin());
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
            if (!running) {
                return;
            }
        }
        resampled_.clear();
        resampler_.Process(mono_.data(), mono_.size(), resampled_);
        // The resampler's output is cut, or padded with its last sample (0 when it gave nothing),
        // to the step's frame count, so each push is exactly frames × blockAlign bytes.
        resampled_.resize(frames, resampled_.empty() ? 0 : resampled_.back());
        bytes_.clear();
        AppendAsFormat(resampled_, format_, bytes_);
        queue_.Push(bytes_.data(), bytes_.size());
    }

    SimBackend& backend_;
    const WaveDirection direction_;
    SimBackend::Device& device_;
    const WaveFormat format_;
    WaveQueue& queue_;
    MonoResampler resampler_;
    std::uint64_t frameRemainder_ = 0;
    std::uint64_t nativeRemainder_ = 0;
    std::vector<char> buffer_;
    std::vector<char> bytes_;
    std::vector<std::int16_t> mono_;
    std::vector<std::int16_t> resampled_;
};

// Outputs list the speakers and then each loopback's output side; inputs list the microphones and
// then each loopback's input side, and both sides point at one cable. Positions in these lists are
// the device ids. Only Clock::RealTime starts the ticking thread; otherwise time moves only
// through Advance.
SimBackend::SimBackend(Clock clock, SimDeviceSet devices) : rates_(std::move(devices.rates)) {
    for (auto& speaker : devices.speakers) {
        auto device = std::make_unique<Device>();
        device->kind = Device::Kind::Speaker;
        device->name = speaker.name;
        outputs_.push_back(std::move(device));
    }
    for (auto& microphone : devices.microphones) {
        auto device = std::make_unique<Device>();
        device->kind = Device::Kind::Microphone;
        device->name = microphone.name;
        device->rate = microphone.rate;
        device->sound = std::move(microphone.samples);
        inputs_.push_back(std::move(device));
    }
    for (auto& loopback : devices.loopbacks) {
        auto cable = std::make_shared<Device::Cable>();
        auto out = std::make_unique<Device>();
        out->kind = Device::Kind::LoopbackOut;
        out->name = loopback.outName;
        out->cable = cable;
        outputs_.push_back(std::move(out));
        auto in = std::make_unique<Device>();
        in->kind = Device::Kind::LoopbackIn;
        in->name = loopback.inName;
        in->cable = cable;
        inputs_.push_back(std::move(in));
    }
    if (clock == Clock::RealTime) {
        clock_ = std::thread([this] { RunClock(); });
    }
}

// The clock thread is joined here, before any member is destroyed, so no step runs on a backend
// being torn down.
SimBackend::~SimBackend() {
    if (clock_.joinable()) {
        stopClock_.Set();
        clock_.join();
    }
}

// The microphone holds no samples, and so stays silent, unless the environment variable read here
// names a WAV file that ReadWavFile can read; it then takes that file's rate and samples.
SimDeviceSet SimBackend::StandardDevices() {
    SimDeviceSet set;
    SimDeviceSet::Microphone microphone{"Simulated Microphone", 48000, {}};
    if (const char* path = std::getenv("VX4SKYPE_WAVE_SIM_MIC"); path != nullptr && *path) {
        if (auto sound = ReadWavFile(path)) {
            microphone.rate = sound->rate;
            microphone.samples = std::move(sound->samples);
        }
    }
    set.microphones.push_back(std::move(microphone));
    set.speakers.push_back({"Simulated Speaker"});
    // The machine is simulated with the product's virtual audio device installed.
    set.loopbacks.push_back({"Ze Dederur Avazi Didoro 1 Out", "Ze Dederur Avazi Didoro 1 In"});
    return set;
}

std::vector<WaveDeviceInfo> SimBackend::Devices(WaveDirection direction) {
    std::lock_guard lock(mutex_);
    std::vector<WaveDeviceInfo> list;
    const auto& devices = direction == WaveDirection::Out ? outputs_ : inputs_;
    const std::size_t byDefault = direction == WaveDirection::Out ? defaultOutput_ : defaultInput_;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Every device reports the same rate mask and two channels, and the default is marked by
        // its position.
        list.push_back(WaveDeviceInfo{devices[i]->name, MaskForRates(rates_), 2, i == byDefault});
    }
    return list;
}

// Picks the first device with that name; when none matches it returns false and the old default
// stays.
bool SimBackend::SetDefaultDevice(WaveDirection direction, const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto& devices = direction == WaveDirection::Out ? outputs_ : inputs_;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i]->name == name) {
            (direction == WaveDirection::Out ? defaultOutput_ : defaultInput_) = i;
            return true;
        }
    }
    return false;
}

// WAVE_MAPPER opens the default device. A rate not in rates_ fails with WAVERR_BADFORMAT whatever
// the device. The stream is registered before it is handed out, so the next step already moves it.
MMRESULT SimBackend::Open(WaveDirection direction, int deviceId, const WaveFormat& format,
                          WaveQueue& queue, std::unique_ptr<WaveBackendStream>& stream) {
    std::lock_guard lock(mutex_);
    auto& devices = direction == WaveDirection::Out ? outputs_ : inputs_;
    if (devices.empty()) {
        return MMSYSERR_NODRIVER;
    }
    const std::size_t byDefault = direction == WaveDirection::Out ? defaultOutput_ : defaultInput_;
    const std::size_t index =
        deviceId == WAVE_MAPPER ? byDefault : static_cast<std::size_t>(deviceId);
    if (deviceId < WAVE_MAPPER || index >= devices.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    if (std::find(rates_.begin(), rates_.end(), format.samplesPerSec) == rates_.end()) {
        return WAVERR_BADFORMAT;
    }
    Device& device = *devices[index];
    if (device.kind == Device::Kind::Speaker) {
        device.format = format;
    }
    if (device.kind == Device::Kind::LoopbackIn) {
        // Counted here and uncounted in Detach, so a loopback's output fills the cable only while
        // an input is open.
        ++device.cable->openInputs;
    }
    auto opened = std::make_unique<SimStream>(*this, direction, device, format, queue);
    streams_.push_back(opened.get());
    stream = std::move(opened);
    return MMSYSERR_NOERROR;
}

// Called from each SimStream's destructor.
void SimBackend::Detach(SimStream* stream) {
    std::lock_guard lock(mutex_);
    if (stream->device().kind == Device::Kind::LoopbackIn) {
        --stream->device().cable->openInputs;
    }
    std::erase(streams_, stream);
}

// Expects mutex_ held. Outputs step before inputs, so sound played into a loopback during a step
// can be read by its input in that same step.
void SimBackend::Step(std::uint32_t ms) {
    for (auto direction : {WaveDirection::Out, WaveDirection::In}) {
        for (SimStream* stream : streams_) {
            if (stream->direction() == direction) {
                stream->Step(ms);
            }
        }
    }
}

// Splits the time into steps of at most 10 ms, so 25 ms runs steps of 10, 10 and 5.
void SimBackend::Advance(std::uint32_t ms) {
    std::lock_guard lock(mutex_);
    while (ms > 0) {
        const std::uint32_t step = std::min(ms, kStepMs);
        Step(step);
        ms -= step;
    }
}

void SimBackend::RunClock() {
    using Steady = std::chrono::steady_clock;
    auto last = Steady::now();
    // Steps by the whole milliseconds actually passed. last moves by exactly that many, so any
    // fraction of a millisecond left over counts in the next round.
    while (!stopClock_.Wait(kStepMs)) {
        const auto now = Steady::now();
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (elapsed <= 0) {
            continue;
        }
        last += std::chrono::milliseconds(elapsed);
        std::lock_guard lock(mutex_);
        // A clock that fell far behind (a stopped process) does not rush to
        // catch up: devices lose that time, as real ones do.
        Step(static_cast<std::uint32_t>(std::min<long long>(elapsed, 200)));
    }
}

// Returns a copy of everything the named speaker received, or an empty vector when no speaker has
// that name.
std::vector<char> SimBackend::SpeakerBytes(const std::string& speakerName) const {
    std::lock_guard lock(mutex_);
    for (const auto& device : outputs_) {
        if (device->kind == Device::Kind::Speaker && device->name == speakerName) {
            return device->received;
        }
    }
    return {};
}

// Returns a default-constructed format when no speaker has that name.
WaveFormat SimBackend::SpeakerFormat(const std::string& speakerName) const {
    std::lock_guard lock(mutex_);
    for (const auto& device : outputs_) {
        if (device->kind == Device::Kind::Speaker && device->name == speakerName) {
            return device->format;
        }
    }
    return {};
}

// Counts the streams opened and not yet destroyed.
std::size_t SimBackend::openStreams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

}  // namespace zo
