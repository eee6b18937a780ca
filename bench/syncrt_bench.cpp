// The lip-sync component's work per 100 ms block, as the host calls it on its
// capture thread: Configure, the two settings, Process, GetResult, GetVisemes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "components/syncrt/hostsim/HostDriver.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace {

void BM_SyncRTBlock(benchmark::State& state) {
    zo::syncrt::SpeechSynthesizer synthesizer;
    zo::syncrt::Utterance speech;
    if (!synthesizer.Speak("Peter and Bob moved the blue boat past the old pier, I hope.",
                           {"en-us", 175, 50}, speech)) {
        state.SkipWithError("no speech synthesiser");
        return;
    }
    // Each block starts 1,600 samples after the previous one.
    const std::size_t blocks = speech.samples.size() / 1600;
    zo::CZoSyncRTPlug plug;
    plug.Init();
    // The buffer GetVisemes writes into, kListBytes long and kept for the whole run.
    auto list = std::make_unique<unsigned char[]>(zo::CZoSyncRTPlug::kListBytes);
    const std::int32_t setting0 = 100;
    const std::int32_t setting3 = -15;
    std::size_t b = 0;
    for (auto _ : state) {
        plug.Configure(100, 64000, 65537);
        plug.SetSetting(0, &setting0, 4);
        plug.SetSetting(3, &setting3, 4);
        plug.Process(speech.samples.data() + b * 1600, 3200);
        std::uint32_t handle = 0;
        plug.GetResult(&handle);
        // GetVisemes is given the address of a pointer to that buffer.
        void* pointer = list.get();
        plug.GetVisemes(handle, &pointer, zo::syncrt::LookupVisemeNumber);
        // Reading the count slot keeps the viseme list from being treated as unused.
        benchmark::DoNotOptimize(list[zo::CZoSyncRTPlug::kCountOffset]);
        // Steps through the utterance a block at a time, wrapping to block 0 after the last one.
        b = (b + 1) % blocks;
    }
    // Close runs once, after the timed loop, to match the Init before it.
    plug.Close();
}
BENCHMARK(BM_SyncRTBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
