#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zo {

// Sound read from a RIFF/WAVE file, mixed down to mono 16-bit samples.
struct MonoSound {
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

// Reads an uncompressed PCM WAVE file (8 or 16 bits, any channel count), as
// speech synthesizers and recorders write it. Returns nothing, with a trace
// line, for a file that is missing, truncated or in another encoding.
std::optional<MonoSound> ReadWavFile(const std::string& path);

// Writes 16-bit mono PCM; returns whether the whole file was written.
bool WriteWavFile(const std::string& path, const MonoSound& sound);

}  // namespace zo
