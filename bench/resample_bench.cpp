// Triangle resizes of a 640 x 480 picture to half and of a 320 x 240 picture
// to double, with the resampler and, in the same run, with ImageMagick's own
// triangle filter on the same pixels. Counters give output Mpixel/s.

#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <random>
#include <vector>

#include "picture/resample/ResampleBlock.h"

namespace {

std::vector<uint8_t> Noise(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
    std::mt19937 rng(1);
    for (uint8_t& b : pixels) {
        b = static_cast<uint8_t>(rng());
    }
    return pixels;
}

void SetRate(benchmark::State& state, int width, int height) {
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(width) * height * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void BM_ResampleTriangle(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0));
    const int sh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2));
    const int dh = static_cast<int>(state.range(3));
    std::vector<uint8_t> src = Noise(sw, sh, 3);
    std::vector<uint8_t> dst(static_cast<std::size_t>(dw) * dh * 3);
    for (auto _ : state) {
        const int ok = zo::resample::ResampleBlock({src.data(), sw, sh, sw * 3},
                                                   {dst.data(), dw, dh, dw * 3}, "triangle");
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, dw, dh);
}

void BM_MagickTriangle(benchmark::State& state) {
    const int sw = static_cast<int>(state.range(0));
    const int sh = static_cast<int>(state.range(1));
    const int dw = static_cast<int>(state.range(2));
    const int dh = static_cast<int>(state.range(3));
    MagickCoreGenesis(nullptr, MagickFalse);
    ExceptionInfo* exception = AcquireExceptionInfo();
    std::vector<uint8_t> src = Noise(sw, sh, 3);
    Image* image = ConstituteImage(static_cast<size_t>(sw), static_cast<size_t>(sh), "BGR",
                                   CharPixel, src.data(), exception);
    if (image == nullptr) {
        state.SkipWithError("ImageMagick cannot take the picture");
        DestroyExceptionInfo(exception);
        return;
    }
    for (auto _ : state) {
        Image* resized = ResizeImage(image, static_cast<size_t>(dw), static_cast<size_t>(dh),
                                     TriangleFilter, 1.0, exception);
        benchmark::DoNotOptimize(resized);
        if (resized != nullptr) {
            DestroyImage(resized);
        }
    }
    DestroyImage(image);
    DestroyExceptionInfo(exception);
    SetRate(state, dw, dh);
}

BENCHMARK(BM_ResampleTriangle)->Args({640, 480, 320, 240})->Args({320, 240, 640, 480});
BENCHMARK(BM_MagickTriangle)->Args({640, 480, 320, 240})->Args({320, 240, 640, 480});

}  // namespace
