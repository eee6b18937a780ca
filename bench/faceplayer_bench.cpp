// One picture of the face player at 320 x 240: the whole face (background,
// eyes, the mesh, the open mouth) and the rasterizer alone on the face's mesh.
// At 20 pictures per second, the share of one core is 20 x the time of one.
// And loading a face: reading its package and building its scene, which is
// what a user waits for when choosing another face.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/Rasterizer.h"
#include "picture/PictureRoutines.h"
#include "platform/shell/Folders.h"
#include "testsupport/faceplayer/FacePackages.h"

namespace {

std::shared_ptr<const zo::FaceRig> BenchFace() {
    const std::string path =
        zo::SystemTempFolder() + "/faceplayer-bench-" + std::to_string(getpid()) + ".vxm";
    zo::test::WriteFile(path, zo::test::TestFace().Package());
    std::string reason;
    auto face = zo::FaceRig::Load(path, &reason);
    unlink(path.c_str());
    return face;
}

void FacePicture(benchmark::State& state) {
    auto face = BenchFace();
    if (!face) {
        state.SkipWithError("face not loaded");
        return;
    }
    zo::ImageContext picture{};
    zo::pictureCreate(&picture, 320, 240, zo::kFormatBgr24);
    zo::FaceFrame frame;
    frame.mouth[zo::kMouthRest] = 0.4f;
    frame.mouth[zo::kMouthOpen] = 0.6f;
    frame.expressions[zo::kExprSmile] = 0.5f;
    frame.motion.yaw = 6.0f;
    frame.motion.leftEyeX = frame.motion.rightEyeX = 0.4f;
    const bool smooth = state.range(0) != 0;
    for (auto _ : state) {
        zo::Rasterizer rasterizer(&picture);
        rasterizer.Clear(30, 40, 60);
        face->Render(frame, rasterizer, smooth);
        benchmark::DoNotOptimize(picture.pixels);
    }
    state.counters["core_share_at_20fps_percent"] =
        benchmark::Counter(1.0 / (20.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    zo::pictureFree(&picture);
}
BENCHMARK(FacePicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void FaceLoad(benchmark::State& state) {
    const std::string path =
        zo::SystemTempFolder() + "/faceplayer-bench-load-" + std::to_string(getpid()) + ".vxm";
    zo::test::WriteFile(path, zo::test::TestFace().Package());
    for (auto _ : state) {
        std::string reason;
        auto face = zo::FaceRig::Load(path, &reason);
        if (!face) {
            state.SkipWithError(reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(face.get());
    }
    unlink(path.c_str());
}
BENCHMARK(FaceLoad)->Unit(benchmark::kMillisecond);

// 2,000 textured, blended triangles of about 40 pixels each, as a face mesh has.
void RasterizerTriangles(benchmark::State& state) {
    zo::ImageContext picture{}, texture{};
    zo::pictureCreate(&picture, 320, 240, zo::kFormatBgr24);
    zo::pictureCreate(&texture, 200, 220, zo::kFormatBgra32);
    for (int i = 0; i < 200 * 220 * 4; ++i) {
        texture.pixels[i] = static_cast<uint8_t>(i * 7);
    }
    for (auto _ : state) {
        zo::Rasterizer rasterizer(&picture);
        for (int j = 0; j < 25; ++j) {
            for (int i = 0; i < 40; ++i) {
                const float x = 40 + i * 6.0f, y = 10 + j * 8.0f;
                zo::RasterVertex a{x, y, x - 40, y, 1, 1, 1, 1};
                zo::RasterVertex b{x + 6, y, x - 34, y, 1, 1, 1, 1};
                zo::RasterVertex c{x + 6, y + 8, x - 34, y + 8, 1, 1, 1, 1};
                zo::RasterVertex d{x, y + 8, x - 40, y + 8, 1, 1, 1, 1};
                rasterizer.DrawTriangle(a, b, c, {&texture, true});
                rasterizer.DrawTriangle(a, c, d, {&texture, true});
            }
        }
        benchmark::DoNotOptimize(picture.pixels);
    }
    zo::pictureFree(&picture);
    zo::pictureFree(&texture);
}
BENCHMARK(RasterizerTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
