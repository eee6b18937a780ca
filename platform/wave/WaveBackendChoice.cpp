/*
 * Picks the wave backend for the whole process once, on first use, and lets tests replace it.
 * Every read and write of the choice takes one mutex, so the first WaveBackendInUse call decides
 * unless UseWaveBackend ran before it.
 */
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/trace/Trace.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PulseBackend.h"
#include "platform/wave/sim/SimBackend.h"

namespace zo {
namespace {

std::mutex choiceMutex;
std::shared_ptr<WaveBackend> chosen;

std::shared_ptr<WaveBackend> Choose() {
    const char* wanted = std::getenv("VX4SKYPE_WAVE");
    if (wanted != nullptr && std::string(wanted) == "sim") {
        Trace("wave: using the simulated devices (VX4SKYPE_WAVE=sim)");
        return std::make_shared<SimBackend>(SimBackend::Clock::RealTime,
                                            SimBackend::StandardDevices());
    }
    return std::make_shared<PulseBackend>();
}

}  // namespace

std::shared_ptr<WaveBackend> WaveBackendInUse() {
    std::lock_guard lock(choiceMutex);
    if (!chosen) {
        // Choose runs under the lock, so first calls that race still build only one backend.
        chosen = Choose();
    }
    return chosen;
}

void UseWaveBackend(std::shared_ptr<WaveBackend> backend) {
    std::lock_guard lock(choiceMutex);
    chosen = std::move(backend);
}

}  // namespace zo
