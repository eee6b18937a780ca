// The camera bridge's work for one picture: the device module composes the
// frame with its layer (as the camera filter has it) at the size a consumer
// asked for, and the bridge converts it into the layout it publishes. The
// "core_percent_at_20fps" counter is what that costs of one processor core at 20
// pictures per second. The module is loaded from build/lib under a private
// namespace, so that a running product is not disturbed.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/zovirdev-bridge/FrameSource.h"

namespace {

using zo::bridge::FrameSource;
using zo::bridge::PixelLayout;

FrameSource* TheSource() {
    static std::unique_ptr<FrameSource> source = [] {
        setenv("ZOVIRDEV_NAMESPACE", ("bridge-bench" + std::to_string(getpid()) + "-").c_str(), 1);
        std::string error;
        const std::string path = FrameSource::DefaultModulePath();
        std::unique_ptr<FrameSource> opened = FrameSource::Open(path, &error);
        // The layer is drawn, as it is while the face player shows a caption.
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            if (auto enable =
                    reinterpret_cast<void (*)(uint8_t)>(dlsym(module, "ZoVirDev_EnableLayer"))) {
                enable(1);
            }
            dlclose(module);
        }
        return opened;
    }();
    return source.get();
}

// Arguments: width, height, layout (0 YUYV, 1 BGRx).
void BM_BridgePicture(benchmark::State& state) {
    FrameSource* source = TheSource();
    if (source == nullptr) {
        state.SkipWithError("ZoVirDev.so not found beside the program");
        return;
    }
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    const PixelLayout layout = state.range(2) == 0 ? PixelLayout::kYuyv : PixelLayout::kBgrx;
    const int32_t stride = zo::bridge::PackedStride(layout, width);
    std::vector<uint8_t> out(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (auto _ : state) {
        source->Read(width, height, layout, out.data(), stride);
        benchmark::ClobberMemory();
    }
    // Seconds per picture times 20 pictures per second, in percent.
    state.counters["core_percent_at_20fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 2000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BridgePicture)
    ->ArgNames({"w", "h", "layout"})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1});

}  // namespace
