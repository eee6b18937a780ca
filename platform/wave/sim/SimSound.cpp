/*
 * Converts PCM bytes between a device format and mono 16-bit samples, and changes the rate of mono
 * signals. The conversions only append to the caller's vector. A MonoResampler keeps its position
 * and last sample between Process calls, so one instance serves one continuous signal.
 */
#include "platform/wave/sim/SimSound.h"

#include <cmath>

namespace zo {

void AppendAsMono16(const void* bytes, std::size_t length, const WaveFormat& format,
                    std::vector<std::int16_t>& out) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    const std::size_t frame = format.blockAlign;
    const std::size_t sampleBytes = format.bitsPerSample / 8u;
    // Only whole frames are read: with a 4-byte stereo frame, 10 bytes give two samples and the
    // last 2 bytes are left out.
    for (std::size_t f = 0; f + frame <= length; f += frame) {
        int sum = 0;
        for (std::size_t c = 0; c < format.channels; ++c) {
            const unsigned char* s = p + f + c * sampleBytes;
            // Unsigned 8-bit samples are centred and widened: 0x80 gives 0 and 0xFF gives 32512.
            sum += sampleBytes == 1 ? (static_cast<int>(s[0]) - 128) * 256
                                    : static_cast<std::int16_t>(s[0] | (s[1] << 8));
        }
        out.push_back(static_cast<std::int16_t>(sum / format.channels));
    }
}

void AppendAsFormat(const std::vector<std::int16_t>& samples, const WaveFormat& format,
                    std::vector<char>& out) {
    for (const std::int16_t s : samples) {
        for (std::size_t c = 0; c < format.channels; ++c) {
            if (format.bitsPerSample == 8) {
                // Keeps the top byte and shifts it to unsigned: -32768 gives 0, 0 gives 128 and
                // 32767 gives 255.
                out.push_back(static_cast<char>((s >> 8) + 128));
            } else {
                out.push_back(static_cast<char>(s & 0xFF));
                out.push_back(static_cast<char>((s >> 8) & 0xFF));
            }
        }
    }
}

MonoResampler::MonoResampler(std::uint32_t fromRate, std::uint32_t toRate)
    : fromRate_(fromRate), toRate_(toRate) {}

void MonoResampler::Process(const std::int16_t* in, std::size_t count,
                            std::vector<std::int16_t>& out) {
    if (count == 0) {
        return;
    }
    if (fromRate_ == toRate_) {
        out.insert(out.end(), in, in + count);
        return;
    }
    const double step = static_cast<double>(fromRate_) / toRate_;
    const double lastIndex = static_cast<double>(count - 1);
    // From 8000 to 16000 Hz the step is 0.5. A 4-sample chunk gives outputs at 0, 0.5, … 3, seven
    // in all, and leaves the position at 3.5 - 4 = -0.5. The next chunk's first output then lies
    // halfway between last_ and its in[0].
    while (position_ <= lastIndex) {
        const double whole = std::floor(position_);
        const double fraction = position_ - whole;
        const auto index = static_cast<std::ptrdiff_t>(whole);
        const double a = index < 0 ? last_ : in[index];
        // A whole position reads no right neighbour, so a position equal to the last index never
        // reads past the chunk.
        const double b = fraction == 0 ? a : in[index + 1];
        out.push_back(static_cast<std::int16_t>(std::lround(a + (b - a) * fraction)));
        position_ += step;
    }
    position_ -= static_cast<double>(count);
    last_ = in[count - 1];
}

}  // namespace zo
