// The device module's frame path beside a plain memcpy of the same bytes.
// The module is loaded from build/lib as any client loads it, under a private
// namespace so that a running product is not disturbed.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "picture/PictureRoutines.h"
#include "platform/shell/Folders.h"
#include "virdev/ZoVirDev.h"

namespace {

struct Module {
    decltype(&ZoVirDev_UpdateImage) UpdateImage = nullptr;
    decltype(&ZoVirDev_FillImageContext) FillImageContext = nullptr;
    decltype(&ZoVirDev_EnableLayer) EnableLayer = nullptr;
    decltype(&ZoVirDev_SetLayerRect) SetLayerRect = nullptr;
    decltype(&ZoVirDev_UpdateLayer) UpdateLayer = nullptr;
    bool loaded = false;

    Module() {
        std::string path = zo::ExecutablePath();
        path = path.substr(0, path.rfind('/')) + "/../lib/ZoVirDev.so";
        setenv("ZOVIRDEV_NAMESPACE", ("bench" + std::to_string(getpid()) + "-").c_str(), 1);
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return;
        }
        UpdateImage =
            reinterpret_cast<decltype(UpdateImage)>(dlsym(handle, "ZoVirDev_UpdateImage"));
        FillImageContext = reinterpret_cast<decltype(FillImageContext)>(
            dlsym(handle, "ZoVirDev_FillImageContext"));
        EnableLayer =
            reinterpret_cast<decltype(EnableLayer)>(dlsym(handle, "ZoVirDev_EnableLayer"));
        SetLayerRect =
            reinterpret_cast<decltype(SetLayerRect)>(dlsym(handle, "ZoVirDev_SetLayerRect"));
        UpdateLayer =
            reinterpret_cast<decltype(UpdateLayer)>(dlsym(handle, "ZoVirDev_UpdateLayer"));
        loaded = UpdateImage && FillImageContext && EnableLayer && SetLayerRect && UpdateLayer;
    }
};

Module& TheModule() {
    static Module module;
    return module;
}

// The module, or null (and the benchmark skipped) when it is not beside the
// program.
Module* LoadedModule(benchmark::State& state) {
    Module& module = TheModule();
    if (!module.loaded) {
        state.SkipWithError("ZoVirDev.so not found beside the program");
        return nullptr;
    }
    return &module;
}

// A picture of that size and format with something in it.
struct Source {
    zo::ImageContext ctx{};
    Source(int width, int height, int format) {
        zo::pictureCreate(&ctx, width, height, format);
        for (int i = 0; i < ctx.stride * ctx.height; ++i) {
            ctx.pixels[i] = static_cast<uint8_t>(i * 7);
        }
    }
    ~Source() { zo::pictureFree(&ctx); }
};

// What the camera fills from: a frame and a 128 x 96 layer with something in
// them, the layer on or off, and a sample of the benchmark's width and height
// (arguments 0 and 1; argument 2 turns the layer on) with rows rounded up to
// four bytes. Turns the layer off again when done.
class FillScene {
public:
    FillScene(Module& module, const benchmark::State& state)
        : module_(module),
          width_(static_cast<int>(state.range(0))),
          height_(static_cast<int>(state.range(1))),
          withLayer_(state.range(2) != 0),
          sample_(static_cast<size_t>(((width_ * 3 + 3) & ~3) * height_)) {
        module_.UpdateImage(&frame_.ctx, 0);
        const int32_t rect[4] = {10, 20, 137, 115};
        module_.SetLayerRect(rect);
        module_.UpdateLayer(&layer_.ctx, 0);
        module_.EnableLayer(withLayer_ ? 1 : 0);
        zo::pictureInit(&picture_, width_, height_, zo::kFormatBgr24, true, sample_.data());
    }
    ~FillScene() { module_.EnableLayer(0); }
    FillScene(const FillScene&) = delete;
    FillScene& operator=(const FillScene&) = delete;

    // One fill as the camera makes it: flipped, with the layer when it is on.
    void Fill() { module_.FillImageContext(&picture_, 1, withLayer_ ? 1 : 0); }
    size_t SampleBytes() const { return sample_.size(); }

private:
    Module& module_;
    int width_, height_;
    bool withLayer_;
    Source frame_{320, 240, zo::kFormatBgr24};
    Source layer_{128, 96, zo::kFormatBgra32};
    std::vector<uint8_t> sample_;
    zo::ImageContext picture_{};
};

// The layer laid over the composite as a fill lays it, alone: 128 x 96
// pixels of format 0 over format 1 at the initial opacity.
void BM_LayerBlend128x96(benchmark::State& state) {
    Source composite(320, 240, zo::kFormatBgr24);
    Source layer(128, 96, zo::kFormatBgra32);
    for (auto _ : state) {
        zo::pictureBlend(&composite.ctx, 10, 20, &layer.ctx, 0, 0, 128, 96, 200);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 128 * 96);
}
BENCHMARK(BM_LayerBlend128x96);

void BM_VirDevUpdateImage640x480(benchmark::State& state) {
    Module* module = LoadedModule(state);
    if (module == nullptr) {
        return;
    }
    Source source(640, 480, zo::kFormatBgr24);
    for (auto _ : state) {
        module->UpdateImage(&source.ctx, 0);
    }
    state.SetBytesProcessed(state.iterations() * 640 * 480 * 3);
}
BENCHMARK(BM_VirDevUpdateImage640x480);

void BM_MemcpyOfA640x480Picture(benchmark::State& state) {
    std::vector<uint8_t> from(640 * 480 * 3, 1), to(640 * 480 * 3);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyOfA640x480Picture);

// Arguments: width, height, with layer.
void BM_VirDevFillImageContext(benchmark::State& state) {
    Module* module = LoadedModule(state);
    if (module == nullptr) {
        return;
    }
    FillScene scene(*module, state);
    for (auto _ : state) {
        scene.Fill();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(scene.SampleBytes()));
}
BENCHMARK(BM_VirDevFillImageContext)
    ->ArgNames({"w", "h", "layer"})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1});

// The bytes one fill writes: a sample of that size.
void BM_MemcpyOfASample(benchmark::State& state) {
    size_t bytes = static_cast<size_t>(((state.range(0) * 3 + 3) & ~3) * state.range(1));
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MemcpyOfASample)->ArgNames({"w", "h"})->Args({320, 240})->Args({640, 480});

// The fill as the camera makes it (flipped) against a memcpy of the bytes it
// writes, timed alternately. Arguments: width, height, with layer.
void Compare_FillImageContext(benchmark::State& state) {
    Module* module = LoadedModule(state);
    if (module == nullptr) {
        return;
    }
    FillScene scene(*module, state);
    std::vector<uint8_t> from(scene.SampleBytes(), 1), to(scene.SampleBytes());
    zo::bench::CompareSideBySide(
        state, [&] { scene.Fill(); }, [&] { std::memcpy(to.data(), from.data(), from.size()); },
        "x_memcpy");
}
BENCHMARK(Compare_FillImageContext)
    ->ArgNames({"w", "h", "layer"})
    ->Args({320, 240, 0})
    ->Args({320, 240, 1})
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->UseManualTime();

// A picture pushed into the frame (scaled to 320 x 240 when it has another
// size) against a memcpy of the frame's bytes. Arguments: the source's size.
void Compare_UpdateImage(benchmark::State& state) {
    Module* module = LoadedModule(state);
    if (module == nullptr) {
        return;
    }
    Source source(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  zo::kFormatBgr24);
    std::vector<uint8_t> from(320 * 240 * 3, 1), to(from.size());
    zo::bench::CompareSideBySide(
        state, [&] { module->UpdateImage(&source.ctx, 0); },
        [&] { std::memcpy(to.data(), from.data(), from.size()); }, "x_memcpy");
}
BENCHMARK(Compare_UpdateImage)
    ->ArgNames({"w", "h"})
    ->Args({320, 240})
    ->Args({640, 480})
    ->UseManualTime();

}  // namespace
