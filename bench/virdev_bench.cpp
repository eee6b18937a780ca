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

// A 640 x 480 format 1 picture with something in it.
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

void BM_VirDevUpdateImage640x480(benchmark::State& state) {
    Module& module = TheModule();
    if (!module.loaded) {
        state.SkipWithError("ZoVirDev.so not found beside the program");
        return;
    }
    Source source(640, 480, zo::kFormatBgr24);
    for (auto _ : state) {
        module.UpdateImage(&source.ctx, 0);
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
    Module& module = TheModule();
    if (!module.loaded) {
        state.SkipWithError("ZoVirDev.so not found beside the program");
        return;
    }
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    bool withLayer = state.range(2) != 0;
    Source frame(320, 240, zo::kFormatBgr24);
    module.UpdateImage(&frame.ctx, 0);
    Source layer(128, 96, zo::kFormatBgra32);
    const int32_t rect[4] = {0, 0, 127, 95};
    module.SetLayerRect(rect);
    module.UpdateLayer(&layer.ctx, 0);
    module.EnableLayer(withLayer ? 1 : 0);
    int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> sample(static_cast<size_t>(stride * height));
    zo::ImageContext ctx;
    zo::pictureInit(&ctx, width, height, zo::kFormatBgr24, true, sample.data());
    for (auto _ : state) {
        module.FillImageContext(&ctx, 1, withLayer ? 1 : 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sample.size()));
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
    Module& module = TheModule();
    if (!module.loaded) {
        state.SkipWithError("ZoVirDev.so not found beside the program");
        return;
    }
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    bool withLayer = state.range(2) != 0;
    Source frame(320, 240, zo::kFormatBgr24);
    module.UpdateImage(&frame.ctx, 0);
    Source layer(128, 96, zo::kFormatBgra32);
    const int32_t rect[4] = {10, 20, 137, 115};
    module.SetLayerRect(rect);
    module.UpdateLayer(&layer.ctx, 0);
    module.EnableLayer(withLayer ? 1 : 0);
    int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> sample(static_cast<size_t>(stride * height));
    std::vector<uint8_t> from(sample.size(), 1), to(sample.size());
    zo::ImageContext ctx;
    zo::pictureInit(&ctx, width, height, zo::kFormatBgr24, true, sample.data());
    zo::bench::CompareSideBySide(
        state, [&] { module.FillImageContext(&ctx, 1, withLayer ? 1 : 0); },
        [&] { std::memcpy(to.data(), from.data(), from.size()); }, "x_memcpy");
    module.EnableLayer(0);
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
    Module& module = TheModule();
    if (!module.loaded) {
        state.SkipWithError("ZoVirDev.so not found beside the program");
        return;
    }
    Source source(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                  zo::kFormatBgr24);
    std::vector<uint8_t> from(320 * 240 * 3, 1), to(from.size());
    zo::bench::CompareSideBySide(
        state, [&] { module.UpdateImage(&source.ctx, 0); },
        [&] { std::memcpy(to.data(), from.data(), from.size()); }, "x_memcpy");
}
BENCHMARK(Compare_UpdateImage)
    ->ArgNames({"w", "h"})
    ->Args({320, 240})
    ->Args({640, 480})
    ->UseManualTime();

}  // namespace
