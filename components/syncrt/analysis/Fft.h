#pragma once

#include <array>

namespace zo::syncrt {

// Power spectrum of a fixed-size real frame. The real frame is transformed as
// a complex sequence of half the length (even samples real, odd imaginary),
// which is then split into the spectrum of the real frame. The tables are
// built once by the constructor; Power() never allocates.
class PowerSpectrum {
public:
    static constexpr int kSize = 512;
    static constexpr int kBins = kSize / 2 + 1;

    PowerSpectrum();

    // frame holds kSize samples; power receives |X[k]|^2 for k = 0 .. kSize/2.
    void Power(const std::array<float, kSize>& frame, std::array<float, kBins>& power);

private:
    static constexpr int kHalf = kSize / 2;

    std::array<float, kHalf / 2> m_cos{};  // e^(-2 pi i j / kHalf), j < kHalf/2
    std::array<float, kHalf / 2> m_sin{};
    std::array<float, kHalf + 1> m_splitCos{};  // e^(-2 pi i k / kSize), k <= kHalf
    std::array<float, kHalf + 1> m_splitSin{};
    std::array<int, kHalf> m_reversed{};
    std::array<float, kHalf> m_re{};
    std::array<float, kHalf> m_im{};
};

}  // namespace zo::syncrt
