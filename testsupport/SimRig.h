#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/wave/WaveBackend.h"
#include "platform/wave/sim/SimBackend.h"

namespace zo::testing {

// Waits for a worker thread to catch up; the limit only ends a broken test.
inline bool WaitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// 16-bit samples that differ from one to the next, so that any lost, doubled
// or reordered stretch shows.
inline std::vector<std::int16_t> Ramp(std::size_t count, int start = 1) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>((start + static_cast<int>(i) * 7) % 30000);
    }
    return samples;
}

inline std::vector<char> AsBytes(const std::vector<std::int16_t>& samples) {
    std::vector<char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<char>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
    }
    return bytes;
}

// Where the first of `count` blocks of `sent` begins in `received`, when every
// one of them follows it whole and in order with nothing but whole blocks of
// silence between them: a ring player that finds its ring empty when the
// device wants a block plays silence instead, so on simulated devices whose
// recorder and player fall due at the same instant a silent block can slip
// between two blocks of sound. `received.end()` when a block is missing,
// changed, doubled or out of place.
inline std::vector<char>::const_iterator FindBlocksInOrder(const std::vector<char>& received,
                                                           const std::vector<char>& sent,
                                                           std::size_t blockBytes,
                                                           std::size_t count) {
    const auto block = [&](std::size_t k) { return sent.begin() + k * blockBytes; };
    const auto first = std::search(received.begin(), received.end(), block(0), block(1));
    if (first == received.end()) {
        return first;
    }
    auto at = first + blockBytes;
    for (std::size_t k = 1; k < count; ++k) {
        const auto left = [&] { return static_cast<std::size_t>(received.end() - at); };
        while (left() >= blockBytes && !std::equal(block(k), block(k + 1), at) &&
               std::all_of(at, at + blockBytes, [](char b) { return b == 0; })) {
            at += blockBytes;
        }
        if (left() < blockBytes || !std::equal(block(k), block(k + 1), at)) {
            return received.end();
        }
        at += blockBytes;
    }
    return first;
}

// Installs simulated devices on a clock that only the test moves.
class SimRig : public ::testing::Test {
protected:
    static constexpr const char* kSpeaker = "Test Speaker";

    void Install(SimDeviceSet devices) {
        sim_ = std::make_shared<SimBackend>(SimBackend::Clock::Manual, std::move(devices));
        UseWaveBackend(sim_);
    }
    void InstallStandard(std::vector<std::int16_t> microphone = Ramp(48000 * 3)) {
        SimDeviceSet devices;
        devices.microphones.push_back({"Test Microphone", 48000, std::move(microphone)});
        devices.speakers.push_back({kSpeaker});
        devices.loopbacks.push_back(
            {"Ze Dederur Avazi Didoro 1 Out", "Ze Dederur Avazi Didoro 1 In"});
        Install(std::move(devices));
    }
    void TearDown() override { UseWaveBackend(nullptr); }

    std::shared_ptr<SimBackend> sim_;
};

}  // namespace zo::testing
