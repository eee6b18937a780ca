/*
 * Computes the power spectrum of a 512-sample real frame with one 256-point complex FFT. The
 * constructor fills the butterfly twiddles, the split twiddles and the bit-reversal table. Power
 * packs even samples as real parts and odd samples as imaginary parts in bit-reversed order, runs
 * iterative radix-2 butterflies in place on m_re and m_im, then unpacks the result into the 257
 * bins of the real frame.
 */
#include "components/syncrt/analysis/Fft.h"

#include <cmath>
#include <numbers>

namespace zo::syncrt {

PowerSpectrum::PowerSpectrum() {
    // Only j < kHalf / 2 is needed: a butterfly of length len reads index j * (kHalf / len) with j
    // < len / 2, which stays below kHalf / 2.
    for (int j = 0; j < kHalf / 2; ++j) {
        const double angle = -2.0 * std::numbers::pi * j / kHalf;
        m_cos[static_cast<std::size_t>(j)] = static_cast<float>(std::cos(angle));
        m_sin[static_cast<std::size_t>(j)] = static_cast<float>(std::sin(angle));
    }
    for (int k = 0; k <= kHalf; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / kSize;
        m_splitCos[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(angle));
        m_splitSin[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(angle));
    }
    int bits = 0;
    while ((1 << bits) < kHalf) {
        ++bits;
    }
    // Reverses the 8 bits of each index, so 1 becomes 128 and 3 becomes 192.
    for (int i = 0; i < kHalf; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1) << (bits - 1 - b);
        }
        m_reversed[static_cast<std::size_t>(i)] = r;
    }
}

void PowerSpectrum::Power(const std::array<float, kSize>& frame, std::array<float, kBins>& power) {
    for (int i = 0; i < kHalf; ++i) {
        const auto r = static_cast<std::size_t>(m_reversed[static_cast<std::size_t>(i)]);
        m_re[r] = frame[static_cast<std::size_t>(2 * i)];
        m_im[r] = frame[static_cast<std::size_t>(2 * i + 1)];
    }
    for (int len = 2; len <= kHalf; len *= 2) {
        const int half = len / 2;
        const int step = kHalf / len;
        for (int start = 0; start < kHalf; start += len) {
            for (int j = 0; j < half; ++j) {
                const float wr = m_cos[static_cast<std::size_t>(j * step)];
                const float wi = m_sin[static_cast<std::size_t>(j * step)];
                const auto a = static_cast<std::size_t>(start + j);
                const auto b = a + static_cast<std::size_t>(half);
                const float tr = wr * m_re[b] - wi * m_im[b];
                const float ti = wr * m_im[b] + wi * m_re[b];
                m_re[b] = m_re[a] - tr;
                m_im[b] = m_im[a] - ti;
                m_re[a] += tr;
                m_im[a] += ti;
            }
        }
    }
    // Split the half-length transform Z into the real frame's X:
    // X[k] = E[k] + e^(-2 pi i k / kSize) O[k], with E = (Z[k] + conj Z[-k]) / 2
    // the even samples' spectrum and O = (Z[k] - conj Z[-k]) / 2i the odd ones'.
    for (int k = 0; k <= kHalf; ++k) {
        // At k = 0 and k = kHalf both indices are 0. DC comes out as the sum of Z[0]'s real and
        // imaginary parts, and the last bin, whose twiddle is -1, as their difference.
        const auto a = static_cast<std::size_t>(k % kHalf);
        const auto b = static_cast<std::size_t>((kHalf - k) % kHalf);
        const float evenRe = 0.5f * (m_re[a] + m_re[b]);
        const float evenIm = 0.5f * (m_im[a] - m_im[b]);
        const float oddRe = 0.5f * (m_im[a] + m_im[b]);
        const float oddIm = -0.5f * (m_re[a] - m_re[b]);
        const float wr = m_splitCos[static_cast<std::size_t>(k)];
        const float wi = m_splitSin[static_cast<std::size_t>(k)];
        const float xr = evenRe + wr * oddRe - wi * oddIm;
        const float xi = evenIm + wr * oddIm + wi * oddRe;
        power[static_cast<std::size_t>(k)] = xr * xr + xi * xi;
    }
}

}  // namespace zo::syncrt
