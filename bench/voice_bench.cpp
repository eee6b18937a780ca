// The voice path's work per 100 ms block on the recorder's thread: 4800
// samples at 48 kHz converted to 16 kHz, analysed by the lip-sync component
// and written onto the face player control as mouth keys; and the rate
// converter alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "components/syncrt/speech/SpeechSynthesizer.h"
#include "platform/com/InprocModule.h"
#include "platform/shell/Folders.h"
#include "testsupport/TempFolder.h"
#include "voice/FacePlayerControl.h"
#include "voice/LipSyncEngine.h"
#include "voice/RateConverter.h"

namespace {

// Speech at 48 kHz: the synthesiser's 16 kHz samples, each held for three.
std::vector<std::int16_t> Speech48k() {
    zo::syncrt::SpeechSynthesizer synthesizer;
    zo::syncrt::Utterance speech;
    if (!synthesizer.Speak("Peter and Bob moved the blue boat past the old pier, I hope.",
                           {"en-us", 175, 50}, speech)) {
        return {};
    }
    std::vector<std::int16_t> samples;
    for (const std::int16_t s : speech.samples) {
        samples.insert(samples.end(), 3, s);
    }
    return samples;
}

void BM_VoiceEngineBlock(benchmark::State& state) {
    // A private registry and camera frame, and simulated sound devices: the
    // benchmark touches nothing of the user's.
    const zo::testing::TempFolder temp("voice-bench");
    const std::string folder = temp.Path().string();
    ::setenv("VX4SKYPE_REGISTRY_DIR", (folder + "/registry").c_str(), 1);
    ::setenv("ZOVIRDEV_NAMESPACE", ("voice-bench-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("VX4SKYPE_WAVE", "sim", 1);

    const auto speech = Speech48k();
    const std::string program = zo::ExecutablePath();
    const std::string libFolder = program.substr(0, program.rfind('/')) + "/../lib/";
    zo::HRESULT result = zo::S_OK;
    auto module = zo::InprocModule::Load(libFolder + "FacePlayer.so", &result);
    std::unique_ptr<zo::FacePlayerControl> control;
    if (module && module->RegisterServer() == zo::S_OK) {
        control = zo::FacePlayerControl::Create(&result);
    }
    if (speech.empty() || !control) {
        state.SkipWithError("no speech synthesiser or no face player");
        std::filesystem::remove_all(folder);
        return;
    }
    // The control draws nothing: only the keys' cost counts.
    control->SetOption(zo::kOptionShowInHost, 0);
    control->SetOption(zo::kOptionFeedCamera, 0);
    {
        zo::LipSyncEngine engine;
        engine.SetUp(control.get());
        engine.SetEnabled(1);
        zo::RateConverter converter;
        (void)converter.Configure(48000, 16000);
        std::vector<std::int16_t> work(1600);
        const std::size_t blocks = speech.size() / 4800;
        std::size_t b = 0;
        for (auto _ : state) {
            std::fill(work.begin(), work.end(), std::int16_t{0});
            converter.Convert(work.data(), speech.data() + b * 4800, 4800);
            engine.Analyse(work.data(), 3200, 1);
            b = (b + 1) % blocks;
        }
        state.counters["realtime_ratio"] = benchmark::Counter(
            static_cast<double>(state.iterations()) * 0.1, benchmark::Counter::kIsRate);
    }
    control.reset();
    module.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_VoiceEngineBlock)->Unit(benchmark::kMicrosecond);

void BM_RateConverter(benchmark::State& state) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> in(4800);
    for (auto& s : in) {
        s = static_cast<std::int16_t>(sample(random));
    }
    std::vector<std::int16_t> out(1600);
    zo::RateConverter converter;
    (void)converter.Configure(48000, 16000);
    for (auto _ : state) {
        converter.Convert(out.data(), in.data(), 4800);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["input_samples_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 4800, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RateConverter);

}  // namespace
