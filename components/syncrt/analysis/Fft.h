#pragma once

#include <array>
#include <complex>

namespace zo::syncrt {

// Power spectrum of a fixed-size real frame by an iterative radix-2 transform.
// The tables are built once by the constructor; Power() never allocates.
class PowerSpectrum {
public:
    static constexpr int kSize = 512;
    static constexpr int kBins = kSize / 2 + 1;

    PowerSpectrum();

    // frame holds kSize samples; power receives |X[k]|^2 for k = 0 .. kSize/2.
    void Power(const std::array<float, kSize>& frame, std::array<float, kBins>& power);

private:
    std::array<std::complex<float>, kSize / 2> m_twiddle{};
    std::array<int, kSize> m_reversed{};
    std::array<std::complex<float>, kSize> m_work{};
};

}  // namespace zo::syncrt
