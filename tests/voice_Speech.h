#pragma once

// For the voice tests: speech made with espeak-ng at any rate, and helpers to
// compare what came back.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wave/WavFile.h"

namespace zo::testing {

// Says the text into a WAVE file in the folder and returns it at `rate`
// (linear interpolation); empty when espeak-ng fails.
inline std::vector<std::int16_t> Speak(const std::string& text, const std::string& folder,
                                       std::uint32_t rate) {
    const std::string path = folder + "/speech.wav";
    const std::string command = "espeak-ng -w '" + path + "' '" + text + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    const auto sound = ReadWavFile(path);
    if (!sound || sound->samples.empty()) {
        return {};
    }
    const auto& in = sound->samples;
    const std::size_t count = in.size() * rate / sound->rate;
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i) * sound->rate / rate;
        const auto left = static_cast<std::size_t>(at);
        const std::size_t right = std::min(left + 1, in.size() - 1);
        const double part = at - static_cast<double>(left);
        out[i] = static_cast<std::int16_t>(std::lround(in[left] * (1 - part) + in[right] * part));
    }
    return out;
}

inline std::vector<std::int16_t> Silence(std::size_t samples) {
    return std::vector<std::int16_t>(samples, 0);
}

inline void Append(std::vector<std::int16_t>& to, const std::vector<std::int16_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

inline std::vector<char> Bytes(const std::vector<std::int16_t>& samples) {
    std::vector<char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<char>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
    }
    return bytes;
}

}  // namespace zo::testing
