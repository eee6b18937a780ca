/*
 * Maps format codes to PCM formats through a fixed table and picks a capture code from a mask
 * using a fixed preference order. Both functions scan linearly and take the first match.
 */
#include "voice/AudioFormat.h"

namespace zo {
namespace {

struct CodeFormat {
    std::uint32_t code;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint16_t channels;
};

// Each code is a single bit, so codes can be ORed into masks; 0x1000, 0x2000, 0x20000 and 0x200000
// are not in the table and are rejected. Example: 0x400 gives 44100 Hz, 16-bit mono.
constexpr CodeFormat kCodes[] = {
    {0x1, 11025, 8, 1},       {0x2, 11025, 8, 2},       {0x4, 11025, 16, 1},
    {0x8, 11025, 16, 2},      {0x10, 22050, 8, 1},      {0x20, 22050, 8, 2},
    {0x40, 22050, 16, 1},     {0x80, 22050, 16, 2},     {0x100, 44100, 8, 1},
    {0x200, 44100, 8, 2},     {0x400, 44100, 16, 1},    {0x800, 44100, 16, 2},
    {0x4000, 8000, 16, 1},    {0x8000, 8000, 16, 2},    {0x10000, 16000, 16, 1},
    {0x40000, 16000, 16, 2},  {0x80000, 48000, 8, 1},   {0x100000, 48000, 8, 2},
    {0x400000, 48000, 16, 1}, {0x800000, 48000, 16, 2},
};

// 16-bit mono at 22050, 11025, 44100 and 48000 Hz, then 16-bit stereo at the same rates; no 8-bit
// code is listed, so such bits in a mask never win. Example: mask 4|1024 gives 4.
constexpr std::uint32_t kCapturePreference[] = {64, 4, 1024, 4194304, 128, 8, 2048, 8388608};

}  // namespace

std::optional<WaveFormat> FormatForCode(std::uint32_t code) {
    for (const CodeFormat& entry : kCodes) {
        if (entry.code == code) {
            return MakePcmFormat(entry.rate, entry.bits, entry.channels);
        }
    }
    return std::nullopt;
}

std::uint32_t PreferredCaptureCode(std::uint32_t mask) {
    for (const std::uint32_t code : kCapturePreference) {
        // One matching bit is enough; the mask's other bits are ignored.
        if ((mask & code) != 0) {
            return code;
        }
    }
    return 0;
}

}  // namespace zo
