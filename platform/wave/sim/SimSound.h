#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/wave/WaveTypes.h"

namespace zo {

// Mono 16-bit samples from PCM bytes of the format (channels averaged, 8-bit
// widened); appended to `out`.
void AppendAsMono16(const void* bytes, std::size_t length, const WaveFormat& format,
                    std::vector<std::int16_t>& out);

// PCM bytes of the format from mono 16-bit samples (each channel gets the
// sample); appended to `out`.
void AppendAsFormat(const std::vector<std::int16_t>& samples, const WaveFormat& format,
                    std::vector<char>& out);

// Changes the rate of a continuous mono signal chunk by chunk, by linear
// interpolation, carrying its phase across chunks so that the chunks join
// without a seam. Equal rates copy the samples unchanged.
class MonoResampler {
public:
    MonoResampler(std::uint32_t fromRate, std::uint32_t toRate);

    void Process(const std::int16_t* in, std::size_t count, std::vector<std::int16_t>& out);

private:
    const std::uint32_t fromRate_;
    const std::uint32_t toRate_;
    // Position of the next output sample in input samples, relative to the
    // first sample of the coming chunk; -1 < position means "between the last
    // sample of the previous chunk and the first of this one".
    double position_ = 0;
    std::int16_t last_ = 0;
};

}  // namespace zo
