// Runs a WAV recording through the lip-sync component the way the application
// does during a call and prints the mouth keys it returns, one per line:
//   block  start-ms  end-ms  viseme  weight
// with times from the start of the file.
//
//   syncrt-run IN.wav

#include <cstdio>
#include <string>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "components/syncrt/analysis/Resampler.h"
#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/hostsim/HostDriver.h"
#include "components/syncrt/hostsim/WavFile.h"

int main(int argc, char** argv) {
    using namespace zo::syncrt;
    if (argc != 2) {
        std::fprintf(stderr, "usage: syncrt-run IN.wav\n");
        return 2;
    }
    MonoRecording recording;
    std::string error;
    if (!ReadWavFile(argv[1], recording, error)) {
        std::fprintf(stderr, "syncrt-run: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const auto samples =
        Resample(recording.samples, recording.sampleRate, zo::CZoSyncRTPlug::kSampleRate);
    zo::CZoSyncRTPlug plug;
    if (plug.Init() == 0) {
        std::fprintf(stderr, "syncrt-run: the component did not initialise\n");
        return 1;
    }
    for (const TimedKey& key : RunLikeHost(plug, samples)) {
        std::printf("%d %d %d %s %d\n", key.block, key.start, key.end, VisemeName(key.viseme),
                    key.weight);
    }
    plug.Close();
    return 0;
}
