// The live-camera path: a camera's frame converted to 24-bit RGB, and a
// grabbed 640 x 480 frame pushed through the frame sink into the shared
// 320 x 240 frame of the device module (loaded from build/lib under a
// private namespace, so that a running product is not disturbed).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "components/testcamera/TestPattern.h"
#include "platform/dshow/v4l2/FrameConversion.h"
#include "voice/CameraFrameSink.h"
#include "voice/DeviceModule.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kStride = kWidth * 3;

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

void BM_YuyvToRgb24(benchmark::State& state) {
    std::vector<std::uint8_t> frame = RandomBytes(kWidth * 2 * kHeight);
    std::vector<std::uint8_t> pixels(kStride * kHeight);
    zo::CameraPicture picture{pixels.data(), kStride, kWidth, kHeight, true};
    for (auto _ : state) {
        bool converted = zo::ConvertYuyvFrame(frame.data(), frame.size(), kWidth * 2,
                                              zo::YuvRange::kVideo, picture);
        benchmark::DoNotOptimize(converted);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.SetLabel("items = pixels");
}
BENCHMARK(BM_YuyvToRgb24);

void BM_CameraFrameIntoSharedFrame(benchmark::State& state) {
    setenv("ZOVIRDEV_NAMESPACE", ("bench-camera-" + std::to_string(getpid())).c_str(), 1);
    static zo::DeviceModule module;
    if (!module.Open()) {
        state.SkipWithError("ZoVirDev.so cannot be loaded from build/lib");
        return;
    }
    std::vector<std::uint8_t> buffer(kStride * kHeight);
    zo::DrawTestPattern({buffer.data(), kStride, kWidth, kHeight, true}, 7);
    zo::CameraFrameSink sink(module.UpdateImage());
    zo::VIDEOINFOHEADER header{};
    header.bmiHeader.biWidth = kWidth;
    header.bmiHeader.biHeight = kHeight;
    sink.SetVideoFormat(header);
    for (auto _ : state)
        sink.BufferCB(0.0, buffer.data(), static_cast<std::int32_t>(buffer.size()));
}
BENCHMARK(BM_CameraFrameIntoSharedFrame)->Unit(benchmark::kMillisecond);

}  // namespace
