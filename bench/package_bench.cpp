// The package jobs the face browser and the avatar picker run on the
// user-interface thread: a thumbnail from a converted face, and converting a
// 640 x 480 exported face into the 320 x 240 frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/PackageJobs.h"
#include "app/PackageTestSupport.h"

namespace {

void BM_PackageConvertExportedFace(benchmark::State& state) {
    zo::testing::ScratchFolder scratch;
    const std::string input = scratch / "exported.vxm";
    const std::string output = scratch / "face.vxm";
    zo::testing::ExportedFace(640, 480, scratch.root()).Save(input);
    for (auto _ : state) {
        if (!zo::ConvertExportedFace(input, output, 98, 320, 240))
            state.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_PackageConvertExportedFace)->Unit(benchmark::kMillisecond);

void BM_PackageLoadThumbnail(benchmark::State& state) {
    zo::testing::ScratchFolder scratch;
    const std::string input = scratch / "exported.vxm";
    const std::string face = scratch / "face.vxm";
    zo::testing::ExportedFace(640, 480, scratch.root()).Save(input);
    if (!zo::ConvertExportedFace(input, face, 98, 320, 240))
        state.SkipWithError("conversion failed");
    for (auto _ : state) {
        zo::Picture thumbnail;
        if (!zo::LoadThumbnail(face, &thumbnail, 32))
            state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumbnail.get()->pixels);
    }
}
BENCHMARK(BM_PackageLoadThumbnail)->Unit(benchmark::kMicrosecond);

}  // namespace
