// Fuzz target for WAVE files: any bytes read as a sound or are refused, and a
// sound never holds more samples than the bytes could carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/wave/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto sound = zo::ParseWav(data, size, "fuzz.wav");
    if (sound && (sound->rate == 0 || sound->samples.size() > size)) {
        std::abort();
    }
    return 0;
}
