// The camera's per-sample work and its pacing. The module is loaded as a
// client loads it; the registry and shared frame are private to the run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/PictureRoutines.h"
#include "platform/com/InprocModule.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/SampleSink.h"
#include "platform/thread/Clock.h"
#include "platform/thread/PromptWakeUps.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace zo;

constexpr CLSID kCamera = Guid::FromLiteral("0D04D564-08A6-4763-992F-F61D7A324ADF");
using FillFn = void (*)(ImageContext*, std::uint8_t, std::uint8_t);

std::string ModulePath() {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    return exe.substr(0, exe.rfind('/')) + "/../lib/ZoVirDev.so";
}

InprocModule* Module() {
    static InprocModule* module = [] {
        // The registry's folder, removed when the benchmark program ends.
        static const zo::testing::TempFolder registry("vcam-bench");
        std::string tag = "vcam-bench-" + std::to_string(getpid());
        setenv("VX4SKYPE_REGISTRY_DIR", registry.Path().c_str(), 1);
        setenv("ZOVIRDEV_NAMESPACE", tag.c_str(), 1);
        RegisterMediaClasses();
        HRESULT result = S_OK;
        InprocModule* loaded = InprocModule::Load(ModulePath(), &result).release();
        if (loaded != nullptr)
            loaded->RegisterServer();
        return loaded;
    }();
    return module;
}

// FillBuffer's work on one sample without its pacing sleep: describe the
// buffer and fill it from the shared frame, flipped, with the layer.
void BM_CameraFillSample(benchmark::State& state) {
    if (Module() == nullptr) {
        state.SkipWithError("ZoVirDev.so not found");
        return;
    }
    auto fill = reinterpret_cast<FillFn>(
        dlsym(dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_NOLOAD), "ZoVirDev_FillImageContext"));
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>((width * 3 + 3) / 4 * 4) * height);
    for (auto _ : state) {
        ImageContext picture{};
        pictureInit(&picture, width, height, 1, true, buffer.data());
        fill(&picture, 1, 1);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_CameraFillSample)->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMicrosecond);

// How far each of a stream's arrivals lies from its slot: the mean and worst
// deviation, how many lie 2 ms or more away, and the drift from first to last.
// Slot k lies k periods after the stream's start, taken where the offsets
// (arrival minus k periods) centre.
struct Pacing {
    double mean = 0, worst = 0, drift = 0;
    std::size_t late = 0;
};

Pacing PacingOf(const std::vector<std::chrono::steady_clock::time_point>& arrivals,
                double periodMs) {
    const std::size_t count = arrivals.size();
    std::vector<double> offsets(count);
    for (std::size_t k = 0; k < count; ++k) {
        offsets[k] = std::chrono::duration<double, std::milli>(arrivals[k] - arrivals[0]).count() -
                     periodMs * static_cast<double>(k);
    }
    std::vector<double> sorted = offsets;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count / 2),
                     sorted.end());
    const double start = sorted[count / 2];
    Pacing pacing;
    for (double offset : offsets) {
        const double deviation = std::abs(offset - start);
        pacing.mean += deviation;
        pacing.worst = std::max(pacing.worst, deviation);
        pacing.late += deviation >= 2.0 ? 1 : 0;
    }
    pacing.mean /= static_cast<double>(count);
    pacing.drift = offsets.back() - offsets.front();
    return pacing;
}

// The reference: a thread that does nothing but sleep to absolute deadlines
// one period apart (SleepUntilCounter, as the camera's pacer sleeps), with the
// same prompt wake-ups, beside it on the same processor. Its late wake-ups are
// the machine's own: the floor under the camera's worst slot.
std::vector<std::chrono::steady_clock::time_point> BareSleeps(std::size_t count, double periodMs) {
    RequestPromptWakeUps();
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    arrivals.reserve(count);
    const auto period = static_cast<std::int64_t>(periodMs * 1e-3 *
                                                  static_cast<double>(QueryPerformanceFrequency()));
    // Half a period off the camera's slots, so that the two rarely wake together.
    std::int64_t deadline = QueryPerformanceCounter() + period / 2;
    for (std::size_t k = 0; k < count; ++k, deadline += period) {
        SleepUntilCounter(deadline);
        arrivals.push_back(std::chrono::steady_clock::now());
    }
    return arrivals;
}

// Runs the camera for 1,000 pictures and reports how far each picture arrives
// from its own slot (see PacingOf; differences between neighbours would count
// one late picture twice and let a slow drift pass), beside a bare sleeping
// thread's figures from the same seconds.
void Compare_CameraPacing(benchmark::State& state) {
    if (Module() == nullptr) {
        state.SkipWithError("ZoVirDev.so not found");
        return;
    }
    constexpr std::size_t kFrames = 1000;
    constexpr double kPeriodMs = 50.0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<std::chrono::steady_clock::time_point> arrivals;
        arrivals.reserve(kFrames + 1);
        auto sink = ComPtr<SampleSink>::Adopt(
            new SampleSink(nullptr, [&](IMediaSample*, const CMediaType&) {
                // Only the last picture wakes the waiting thread, which shares
                // the processor with the stream.
                auto now = std::chrono::steady_clock::now();
                std::lock_guard lock(mutex);
                arrivals.push_back(now);
                if (arrivals.size() == kFrames + 1)
                    done.notify_all();
            }));
        ComPtr<IBaseFilter> camera;
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(kCamera, camera);
        CoCreateInstance(CLSID_FilterGraph, graph);
        graph->AddFilter(camera.Get(), "Cap");
        graph->AddFilter(sink.Get(), "Sink");
        ComPtr<IPin> pin;
        camera->FindPin("Capture", pin.Put());
        graph->Connect(pin.Get(), sink->InputPin());
        ComPtr<IMediaControl> control = graph.As<IMediaControl>();
        std::vector<std::chrono::steady_clock::time_point> bare;
        std::thread reference([&] { bare = BareSleeps(kFrames + 1, kPeriodMs); });
        control->Run();
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return arrivals.size() >= kFrames + 1; });
        }
        control->Stop();
        reference.join();
        const Pacing stream = PacingOf(arrivals, kPeriodMs);
        const Pacing machine = PacingOf(bare, kPeriodMs);
        state.counters["mean_dev_ms"] = stream.mean;
        state.counters["worst_dev_ms"] = stream.worst;
        state.counters["slots_2ms_off"] = static_cast<double>(stream.late);
        state.counters["drift_ms"] = stream.drift;
        state.counters["bare_sleep_worst_ms"] = machine.worst;
        state.counters["bare_sleep_2ms_off"] = static_cast<double>(machine.late);
    }
}
BENCHMARK(Compare_CameraPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
