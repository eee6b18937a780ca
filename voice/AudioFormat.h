#pragma once

#include <cstdint>
#include <optional>

#include "platform/wave/WaveTypes.h"

namespace zo {

// Format codes: each stands for one PCM format. Codes 1 to 2048 are the wave
// devices' own capability bits, so a device's format mask can be tested with
// them directly; the higher codes are the program's own.
inline constexpr std::uint32_t kFormat48kMono16 = 0x400000;  // 48000 Hz, 16 bits, mono

// The format of a code; nothing for a code outside the table (0 included).
std::optional<WaveFormat> FormatForCode(std::uint32_t code);

// The capture format a mask of acceptable codes allows: the first of 16-bit
// mono at 22050, 11025, 44100 and 48000 Hz, then 16-bit stereo at the same
// rates. Eight-bit formats are never chosen. Returns 0 when the mask holds
// none of them.
std::uint32_t PreferredCaptureCode(std::uint32_t mask);

}  // namespace zo
