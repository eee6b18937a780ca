#pragma once

#include <atomic>

#include "voice/AudioSink.h"
#include "voice/WaveRecorder.h"

namespace zo {

// A ring-mode recorder that hands every filled block to its owner, an
// AudioSink, together with the id of the input device it records (the sink
// id). The owner may be changed or cleared at any time from the owning thread;
// a block already being handed over still reaches the old owner, so the old
// owner must outlive that (clear it, reset, then wait a moment).
class SinkRecorder : public WaveRecorder {
public:
    SinkRecorder() { SetRingMode(true); }
    ~SinkRecorder() override { Shutdown(); }

    void SetOwner(AudioSink* owner) { owner_ = owner; }
    AudioSink* owner() const { return owner_.load(); }
    // The device to record, and the id the owner is told.
    void SetSinkId(int sinkId) {
        sinkId_ = sinkId;
        SetDeviceId(sinkId);
    }
    int sinkId() const { return sinkId_; }
    std::uint32_t elapsedMs() const { return elapsedMs_.load(); }

protected:
    void OnProgress(std::uint32_t elapsedMs) override { elapsedMs_ = elapsedMs; }
    void OnBlockFilled(AudioBlock* block) override;
    void OnStoppedRecording(std::uint32_t elapsedMs, int limitReached) override;

private:
    std::atomic<AudioSink*> owner_{nullptr};
    int sinkId_ = WAVE_MAPPER;
    std::atomic<std::uint32_t> elapsedMs_{0};
};

}  // namespace zo
