/*
 * Resamples a whole 16-bit recording by evaluating a Hann-windowed sinc over the nearby input
 * samples at each output instant. The kernel is tabulated once per call at 512 points per input
 * sample and interpolated linearly, and its cutoff sits at 94 % of the lower of the two Nyquist
 * rates.
 */
#include "components/syncrt/analysis/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zo::syncrt {

namespace {

constexpr int kZeroCrossings = 16;  // of the sinc on each side
constexpr int kPhases = 512;        // table resolution between input samples

}  // namespace

std::vector<std::int16_t> Resample(std::span<const std::int16_t> input, int inputRate,
                                   int outputRate) {
    if (inputRate <= 0 || outputRate <= 0 || input.empty()) {
        return {};
    }
    if (inputRate == outputRate) {
        return {input.begin(), input.end()};
    }
    const double step = static_cast<double>(inputRate) / outputRate;
    // Below the lower of the two Nyquist rates, with a little room for the transition.
    const double cutoff = 0.94 * std::min(1.0, 1.0 / step);
    const double span = kZeroCrossings / cutoff;  // filter half-width in input samples
    const int taps = static_cast<int>(std::ceil(span));

    // kernel(x) for x = j / kPhases, j = 0 .. taps * kPhases (the kernel is even).
    std::vector<double> table(static_cast<std::size_t>(taps * kPhases + 2));
    for (std::size_t j = 0; j < table.size(); ++j) {
        const double x = static_cast<double>(j) / kPhases;
        if (x >= span) {
            table[j] = 0.0;
            continue;
        }
        const double arg = std::numbers::pi * cutoff * x;
        const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / span);
        // Scaling by cutoff keeps the gain at DC near 1, since the taps are one input sample
        // apart.
        table[j] = cutoff * sinc * window;
    }
    auto kernel = [&](double x) {
        x = std::abs(x) * kPhases;
        const auto i = static_cast<std::size_t>(x);
        if (i + 1 >= table.size()) {
            return 0.0;
        }
        const double frac = x - static_cast<double>(i);
        return table[i] + frac * (table[i + 1] - table[i]);
    };

    // Truncates: 100 samples from 44100 to 16000 give 36.
    const auto outputCount =
        static_cast<std::size_t>(static_cast<double>(input.size()) * outputRate / inputRate);
    std::vector<std::int16_t> output(outputCount);
    const auto last = static_cast<std::ptrdiff_t>(input.size()) - 1;
    for (std::size_t n = 0; n < outputCount; ++n) {
        const double centre = static_cast<double>(n) * step;
        // Near the ends the sum is clipped to the input, so the first and last outputs are built
        // from fewer samples.
        const auto first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(centre) - taps);
        const auto end = std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(centre) + taps);
        double sum = 0.0;
        for (std::ptrdiff_t k = first; k <= end; ++k) {
            sum += input[static_cast<std::size_t>(k)] * kernel(centre - static_cast<double>(k));
        }
        output[n] = static_cast<std::int16_t>(std::clamp(std::lround(sum), -32768L, 32767L));
    }
    return output;
}

}  // namespace zo::syncrt
