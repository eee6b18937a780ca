#pragma once

#include <gtest/gtest.h>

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
