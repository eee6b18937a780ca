#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo::syncrt {

// A PCM recording, channels mixed down to mono.
struct MonoRecording {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

// Reads a RIFF/WAVE file of 8-, 16-, 24- or 32-bit integer PCM (or 32-bit float),
// any channel count. On failure returns false and says why in error.
bool ReadWavFile(const std::string& path, MonoRecording& out, std::string& error);

// Writes 16-bit mono PCM.
bool WriteWavFile(const std::string& path, const MonoRecording& recording);

}  // namespace zo::syncrt
