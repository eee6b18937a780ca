// Triangle resizes of a 640 x 480 picture to half and of a 320 x 240 picture
// to double, with the resampler and, in the same run, with ImageMagick's own
// triangle filter on the same pixels. Counters give output Mpixel/s.

#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>

#include <random>
#include <vector>

#include "SideBySide.h"
#include "picture/resample/ResampleBlock.h"

namespace {

// The fixed seed 1 gives every run, and both libraries, the same pixels; 640 x 480 x 3 is 921,600
// bytes.
std::vector<uint8_t> Noise(int width, int height, int channels) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
    std::mt19937 rng(1);
    for (uint8_t& b : pixels) {
        b = static_cast<uint8_t>(rng());
    }
    return pixels;
}

// The counter value is output pixels times iterations, in millions; kIsRate divides it by the
// elapsed seconds. A 320 x 240 output adds 76,800 pixels per iteration.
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
        // Each block is given as data, width, height and row stride; a stride of width * 3 leaves
        // no padding between rows.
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
    // The library is initialised before any image is built, on every run of this benchmark.
    MagickCoreGenesis(nullptr, MagickFalse);
    ExceptionInfo* exception = AcquireExceptionInfo();
    std::vector<uint8_t> src = Noise(sw, sh, 3);
    // "BGR" with CharPixel reads the three bytes per pixel that Noise produced.
    Image* image = ConstituteImage(static_cast<size_t>(sw), static_cast<size_t>(sh), "BGR",
                                   CharPixel, src.data(), exception);
    // No image exists on this path, so only the exception record needs releasing.
    if (image == nullptr) {
        state.SkipWithError("ImageMagick cannot take the picture");
        DestroyExceptionInfo(exception);
        return;
    }
    for (auto _ : state) {
        // Each resize allocates a new image, and it is destroyed inside the loop, so that
        // allocation and release are part of the timed cost.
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

// One filter of the resampler and ImageMagick's nearest filter, on the same
// pixels, timed alternately on this thread. Arguments: the filter (an index in
// the table below), source size, destination size. The ratio is the
// resampler's speed in units of ImageMagick's.
struct FilterPair {
    const char* ours;
    FilterTypes magick;
};
// The resampler has no Lanczos of its own; its windowed sinc stands against it.
constexpr FilterPair kFilterPairs[] = {{"triangle", TriangleFilter},
                                       {"box", BoxFilter},
                                       {"catrom", CatromFilter},
                                       {"sinc", LanczosFilter}};

void Compare_Resample(benchmark::State& state) {
    // range(0) indexes kFilterPairs; the registrations below pass only 0 to 3, which matches the
    // four entries.
    const FilterPair& pair = kFilterPairs[state.range(0)];
    const int sw = static_cast<int>(state.range(1));
    const int sh = static_cast<int>(state.range(2));
    const int dw = static_cast<int>(state.range(3));
    const int dh = static_cast<int>(state.range(4));
    state.SetLabel(pair.ours);
    MagickCoreGenesis(nullptr, MagickFalse);
    // Limits ImageMagick's thread resource to one, so its resize runs single-threaded like the
    // resampler's.
    SetMagickResourceLimit(ThreadResource, 1);
    ExceptionInfo* exception = AcquireExceptionInfo();
    std::vector<uint8_t> src = Noise(sw, sh, 3);
    std::vector<uint8_t> dst(static_cast<std::size_t>(dw) * dh * 3);
    Image* image = ConstituteImage(static_cast<size_t>(sw), static_cast<size_t>(sh), "BGR",
                                   CharPixel, src.data(), exception);
    if (image == nullptr) {
        state.SkipWithError("ImageMagick cannot take the picture");
        DestroyExceptionInfo(exception);
        return;
    }
    // The first lambda runs the resampler and the second runs ImageMagick on the same source; the
    // ratio is reported under the counter named after them.
    zo::bench::CompareSideBySide(
        state,
        [&] {
            int ok = zo::resample::ResampleBlock({src.data(), sw, sh, sw * 3},
                                                 {dst.data(), dw, dh, dw * 3}, pair.ours);
            benchmark::DoNotOptimize(ok);
        },
        [&] {
            Image* resized = ResizeImage(image, static_cast<size_t>(dw), static_cast<size_t>(dh),
                                         pair.magick, 1.0, exception);
            if (resized != nullptr) {
                DestroyImage(resized);
            }
        },
        "speed_x_ImageMagick", zo::bench::Ratio::kSpeedOverReference);
    DestroyImage(image);
    DestroyExceptionInfo(exception);
}
// Each ArgsProduct adds four runs, one per filter: the first set halves 640 x 480 and the second
// doubles 320 x 240. UseManualTime makes the library use the times the run reports itself.
BENCHMARK(Compare_Resample)
    ->ArgNames({"filter", "sw", "sh", "dw", "dh"})
    ->ArgsProduct({{0, 1, 2, 3}, {640}, {480}, {320}, {240}})
    ->ArgsProduct({{0, 1, 2, 3}, {320}, {240}, {640}, {480}})
    ->UseManualTime();

BENCHMARK(BM_ResampleTriangle)->Args({640, 480, 320, 240})->Args({320, 240, 640, 480});
BENCHMARK(BM_MagickTriangle)->Args({640, 480, 320, 240})->Args({320, 240, 640, 480});

}  // namespace
