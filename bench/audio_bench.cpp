// CPU time the voice path takes per second of audio: a SinkRecorder records
// 100 ms blocks of 48 kHz mono and hands each to a ring-mode WavePlayer, as
// during a call. Both benchmarks measure the CPU time of the whole process
// (every thread) per iteration of one second of audio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PrivatePulseServer.h"
#include "platform/wave/pulse/PulseBackend.h"
#include "platform/wave/sim/SimBackend.h"
#include "voice/AudioDevices.h"
#include "voice/AudioFormat.h"
#include "voice/SinkRecorder.h"
#include "voice/WavePlayer.h"

namespace zo {
namespace {

class PassOn : public AudioSink {
public:
    explicit PassOn(WavePlayer& player) : player_(player) {}
    void OnBlock(int, const WaveFormat&, AudioBlock* block, int) override {
        player_.Enqueue(block->data, block->bytes);
        blocks.fetch_add(1);
    }
    void OnEnd(int) override {}
    std::atomic<long> blocks{0};

private:
    WavePlayer& player_;
};

// The record-and-play path between a microphone and an output device.
struct VoicePath {
    VoicePath(int microphone, int output) : sink(player) {
        playback.SetFormat(kFormat48kMono16);
        player.Attach(&playback);
        player.SetDeviceId(output);
        player.SetRingMode(true);
        player.SetBlockBytes(9600);
        started = player.Start(0);
        recorder.SetSinkId(microphone);
        recorder.SetBlockBytes(9600);
        recorder.Attach(&capture);
        recorder.SetOwner(&sink);
        started =
            started && recorder.SelectFormat(kFormat48kMono16) && recorder.Start(kFormat48kMono16);
    }
    ~VoicePath() {
        recorder.SetOwner(nullptr);
        recorder.Reset();
        player.Stop();
    }

    AudioBuffer playback;
    AudioBuffer capture;
    WavePlayer player;
    PassOn sink;
    SinkRecorder recorder;
    bool started = false;
};

// Simulated devices on a clock the benchmark moves: the path runs as fast as
// the processor allows, so the time is the path's own work plus the simulated
// devices'.
void BM_RecordAndPlaySimulated(benchmark::State& state) {
    SimDeviceSet devices;
    std::vector<std::int16_t> voice(48000 * 5);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        voice[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    }
    devices.microphones.push_back({"Microphone", 48000, voice});
    devices.loopbacks.push_back({"Ze Dederur Avazi Didoro 1 Out", "Ze Dederur Avazi Didoro 1 In"});
    auto sim = std::make_shared<SimBackend>(SimBackend::Clock::Manual, devices);
    UseWaveBackend(sim);
    {
        VoicePath path(0, VirtualAudioDeviceId(0, kVirtualDeviceOut));
        if (!path.started) {
            state.SkipWithError("the voice path did not start");
        }
        for (auto _ : state) {
            for (int block = 0; block < 10; ++block) {
                const long target = path.sink.blocks.load() + 1;
                sim->Advance(100);
                while (path.sink.blocks.load() < target) {
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
            }
        }
    }
    UseWaveBackend(nullptr);
}
BENCHMARK(BM_RecordAndPlaySimulated)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A private PulseAudio server in real time: the CPU time of this process (the
// path's threads and the PulseAudio client thread; the server's own work is not
// counted) for each second of audio.
void BM_RecordAndPlayPulse(benchmark::State& state) {
    PrivatePulseServer server({
        "load-module module-null-sink sink_name=feed rate=48000 channels=1",
        "load-module module-remap-source source_name=microphone master=feed.monitor "
        "source_properties='device.description=\"Microphone\"'",
        "load-module module-null-sink sink_name=out rate=48000 channels=1 "
        "sink_properties='device.description=\"Ze Dederur Avazi Didoro 1 Out\"'",
    });
    if (!server.running()) {
        state.SkipWithError(("no private PulseAudio server: " + server.error()).c_str());
        return;
    }
    UseWaveBackend(std::make_shared<PulseBackend>(server.address()));
    {
        // A tone keeps the microphone talking for the whole run.
        std::vector<std::int16_t> tone(48000 * 30);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            tone[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.0576));
        }
        std::unique_ptr<WaveOut> talker;
        WaveHeader toneHeader{reinterpret_cast<char*>(tone.data()),
                              static_cast<std::uint32_t>(tone.size() * 2)};
        if (WaveOut::Open(talker, 0, MakePcmFormat(48000, 16, 1), 0) != MMSYSERR_NOERROR ||
            talker->Prepare(toneHeader) != MMSYSERR_NOERROR ||
            talker->Write(toneHeader) != MMSYSERR_NOERROR) {
            state.SkipWithError("cannot play into the microphone");
            return;
        }
        VoicePath path(InputDeviceIdByName("Microphone"),
                       VirtualAudioDeviceId(0, kVirtualDeviceOut));
        if (!path.started) {
            state.SkipWithError("the voice path did not start");
        }
        // A source remapped from a monitor starts delivering about 1.6 s late
        // (the server's buffering); blocks are counted from then on.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const long before = path.sink.blocks.load();
        for (auto _ : state) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        state.counters["blocks_per_s"] = static_cast<double>(path.sink.blocks.load() - before) /
                                         static_cast<double>(state.iterations());
    }
    UseWaveBackend(nullptr);
}
BENCHMARK(BM_RecordAndPlayPulse)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zo
