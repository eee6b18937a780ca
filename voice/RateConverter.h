#pragma once

#include <cstdint>
#include <vector>

namespace zo {

// Converts 16-bit mono sound from one rate down to another (the lip-sync path:
// 48000 to 16000 Hz) with a precomputed table of input positions and integer
// arithmetic only. Each output sample is the average of four taps read at
// table positions; the table covers 200 ms of output at four taps per sample.
//
// Every call addresses its own block from index 0, wherever the table position
// stands: the carry (the table's input position where the last call stopped)
// is taken off the next call's indices. With 4800-sample blocks at 48 to 16 kHz
// output k is (in[3k] + in[3k] + in[3k+1] + in[3k+2]) / 4 and the position
// wraps after every second block. Not thread-safe.
class RateConverter {
public:
    static constexpr int kTaps = 4;

    // Builds the table for the two rates (both at least 5 Hz; the output rate
    // at most the input rate) and resets. Returns false, leaving the converter
    // unconfigured, for rates it cannot serve.
    [[nodiscard]] bool Configure(std::uint32_t inputRate, std::uint32_t outputRate);
    // The table position and carry go back to 0.
    void Reset();
    // Frees the table; Convert then produces nothing until the next Configure.
    void Free();

    // Converts `count` input samples into `out` and returns the number of
    // output samples, output rate x count / input rate; with no output buffer
    // only that number is returned. Taps never read past in[count - 1].
    std::uint32_t Convert(std::int16_t* out, const std::int16_t* in, std::uint32_t count);

    std::uint32_t position() const { return position_; }
    std::uint32_t carry() const { return carry_; }
    bool configured() const { return !table_.empty(); }

private:
    std::vector<std::uint32_t> table_;
    std::uint32_t inputRate_ = 0;
    std::uint32_t outputRate_ = 0;
    std::uint32_t inputPeriod_ = 0;
    std::uint32_t position_ = 0;
    std::uint32_t carry_ = 0;
};

}  // namespace zo
