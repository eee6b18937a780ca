#include "components/syncrt/analysis/Fft.h"

#include <cmath>
#include <numbers>

namespace zo::syncrt {

PowerSpectrum::PowerSpectrum() {
    for (int k = 0; k < kSize / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / kSize;
        m_twiddle[static_cast<std::size_t>(k)] = {static_cast<float>(std::cos(angle)),
                                                  static_cast<float>(std::sin(angle))};
    }
    int bits = 0;
    while ((1 << bits) < kSize) {
        ++bits;
    }
    for (int i = 0; i < kSize; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1) << (bits - 1 - b);
        }
        m_reversed[static_cast<std::size_t>(i)] = r;
    }
}

void PowerSpectrum::Power(const std::array<float, kSize>& frame, std::array<float, kBins>& power) {
    for (int i = 0; i < kSize; ++i) {
        m_work[static_cast<std::size_t>(m_reversed[static_cast<std::size_t>(i)])] = {
            frame[static_cast<std::size_t>(i)], 0.0f};
    }
    for (int len = 2; len <= kSize; len *= 2) {
        const int half = len / 2;
        const int step = kSize / len;
        for (int start = 0; start < kSize; start += len) {
            for (int j = 0; j < half; ++j) {
                const auto w = m_twiddle[static_cast<std::size_t>(j * step)];
                auto& a = m_work[static_cast<std::size_t>(start + j)];
                auto& b = m_work[static_cast<std::size_t>(start + j + half)];
                const auto t = w * b;
                b = a - t;
                a = a + t;
            }
        }
    }
    for (int k = 0; k < kBins; ++k) {
        power[static_cast<std::size_t>(k)] = std::norm(m_work[static_cast<std::size_t>(k)]);
    }
}

}  // namespace zo::syncrt
