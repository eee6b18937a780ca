#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/Event.h"
#include "platform/wave/WaveBackend.h"

namespace zo {

class SimStream;

// The devices of a simulated machine. Output ids: the speakers, then the
// loopbacks' outputs; input ids: the microphones, then the loopbacks' inputs;
// each in the order given. The first device of each direction is the default
// until SimBackend::SetDefaultDevice names another.
struct SimDeviceSet {
    // Plays its sound from the moment a capture on it starts, in device time,
    // then silence.
    struct Microphone {
        std::string name;
        std::uint32_t rate = 48000;
        std::vector<std::int16_t> samples;
    };
    // Keeps every byte written to it, in the format it was last opened with.
    struct Speaker {
        std::string name;
    };
    // Sound played into the output comes back from the input, as through a
    // cable; with nothing playing the input hears silence.
    struct Loopback {
        std::string outName;
        std::string inName;
    };
    std::vector<Microphone> microphones;
    std::vector<Speaker> speakers;
    std::vector<Loopback> loopbacks;
    // The sample rates every device takes (8 and 16 bits, one or two channels).
    std::vector<std::uint32_t> rates{8000, 11025, 16000, 22050, 44100, 48000};
};

// In-memory wave devices with a clock of their own, for deterministic tests and
// for running without a sound system. With Clock::Manual the devices stand
// still until Advance moves them, on the caller's thread; with Clock::RealTime a
// thread of the backend advances them in 10 ms steps as time passes.
class SimBackend : public WaveBackend {
public:
    enum class Clock { RealTime, Manual };

    SimBackend(Clock clock, SimDeviceSet devices);
    ~SimBackend() override;

    // A microphone playing the WAVE file named by VX4SKYPE_WAVE_SIM_MIC (silent
    // without one), a speaker, and the loopback pair of the product's virtual
    // audio device, "Ze Dederur Avazi Didoro 1 Out" into "... 1 In".
    static SimDeviceSet StandardDevices();

    std::string_view name() const override { return "simulated"; }
    std::vector<WaveDeviceInfo> Devices(WaveDirection direction) override;
    MMRESULT Open(WaveDirection direction, int deviceId, const WaveFormat& format, WaveQueue& queue,
                  std::unique_ptr<WaveBackendStream>& stream) override;

    // Moves every open device on by `ms` of device time: outputs first, then
    // inputs, so that a loopback carries sound within one step. Done messages
    // are posted before it returns. Manual clock only.
    void Advance(std::uint32_t ms);

    // Makes the named device the default of its direction, as a user does in
    // the desktop's sound settings; false when no device has that name.
    bool SetDefaultDevice(WaveDirection direction, const std::string& name);

    // What a speaker has received, and the format it was last opened with.
    std::vector<char> SpeakerBytes(const std::string& speakerName) const;
    WaveFormat SpeakerFormat(const std::string& speakerName) const;
    std::size_t openStreams() const;

private:
    friend class SimStream;
    struct Device;

    void Step(std::uint32_t ms);  // expects mutex_ held
    void Detach(SimStream* stream);
    void RunClock();

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Device>> outputs_;
    std::vector<std::unique_ptr<Device>> inputs_;
    std::size_t defaultOutput_ = 0;
    std::size_t defaultInput_ = 0;
    std::vector<std::uint32_t> rates_;
    std::vector<SimStream*> streams_;
    Event stopClock_;
    std::thread clock_;
};

}  // namespace zo
