#pragma once

#include <cstddef>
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
// Any file that can be read to its end is taken, a pipe included, up to
// kMaxWavFileBytes.
std::optional<MonoSound> ReadWavFile(const std::string& path);

// The largest file ReadWavFile takes (about three hours of 48 kHz stereo).
inline constexpr std::size_t kMaxWavFileBytes = std::size_t{2} << 30;

// Reads the bytes of a WAVE file as ReadWavFile does; `name` only labels the
// trace line.
std::optional<MonoSound> ParseWav(const unsigned char* data, std::size_t size,
                                  const std::string& name);

// Writes 16-bit mono PCM; returns whether the whole file was written.
bool WriteWavFile(const std::string& path, const MonoSound& sound);

}  // namespace zo
