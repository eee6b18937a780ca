#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "voice/AudioBuffer.h"
#include "voice/AudioSink.h"
#include "voice/RateConverter.h"
#include "voice/SinkRecorder.h"
#include "voice/WavePlayer.h"

namespace zo {

class FacePlayerControl;

// Makes the face speak with the user's voice during a call. It records the
// microphone in 100 ms blocks (48 kHz, 16-bit mono) and, for each block:
//  1. plays it unchanged into the virtual audio device (the call partner's
//     microphone), always;
//  2. unless lip-sync is off (the silenced flag), converts it to 16 kHz, runs
//     it through the lip-sync component and replaces the face's mouth track
//     (track 6) with the keys the component returns.
//
// Threads: SetUp, Start, StartCapture, SetEnabled, Stop and destruction belong
// to the main window's thread. OnBlock, OnEnd, the conversion, every component
// call and the mouth keys run on the recorder's worker thread. The silenced
// flag is the only switch the two share; before a recorder is destroyed it
// loses its owner and the flag is set, and destroying it waits for its thread,
// so no block is in flight into a freed object.
class LipSyncEngine : public AudioSink {
public:
    static constexpr std::uint32_t kCaptureRate = 48000;
    static constexpr std::uint32_t kAnalysisRate = 16000;
    static constexpr std::uint32_t kCaptureBlockSamples = 4800;  // 0.1 s at 48 kHz
    static constexpr std::uint32_t kCaptureBlockBytes = kCaptureBlockSamples * 2;
    static constexpr std::uint32_t kWorkSamples = 1600;  // 0.1 s at 16 kHz
    static constexpr std::uint32_t kWorkBytes = kWorkSamples * 2;
    static constexpr std::int16_t kMouthTrack = 6;
    static constexpr int kMaxStrength = 255;

    LipSyncEngine();
    // With a component of the caller's (a host simulation or a test); it is
    // treated exactly like the built-in one.
    explicit LipSyncEngine(std::unique_ptr<CZoSyncRTPlug> component);
    ~LipSyncEngine() override;
    LipSyncEngine(const LipSyncEngine&) = delete;
    LipSyncEngine& operator=(const LipSyncEngine&) = delete;

    // Once, when the main window starts: keeps the control (which must outlive
    // the engine's audio path; may be null), loads "Viseme.txt", prepares the
    // component and the converter, and looks up the virtual audio device's
    // output (-1, the default output, when it is missing).
    void SetUp(FacePlayerControl* control);
    // Builds the audio path and starts capture on the preferred recording
    // device (the default input when no input has that name). Does nothing
    // while a player or recorder exists. Start failures are not reported: the
    // objects stay and the next Stop removes them.
    void Start(int enable);
    // Records from another input device (id, -1 the default); only acts once
    // Start has made a recorder.
    void StartCapture(int inputDeviceId);
    // Lip-sync on or off; the voice passes either way.
    void SetEnabled(int enable);
    // Tears the audio path down; a later Start builds it again.
    void Stop();

    // AudioSink, on the recorder's thread.
    void OnBlock(int sinkId, const WaveFormat& format, AudioBlock* block, int reserved) override;
    void OnEnd(int limitReached) override;

    // One analysis of 16 kHz samples (nothing while silenced); apply = 0 runs
    // the component but writes no keys.
    void Analyse(const std::int16_t* samples, int bytes, int apply);
    // Fetches the keys of a component result and writes them onto the
    // control's mouth track, which is cleared first. Nothing for result 0.
    void ApplyVisemes(std::uint32_t result, int apply);

    bool silenced() const { return silenced_.load(); }
    int inputDeviceId() const { return inputDeviceId_.load(); }
    int outputDeviceId() const { return outputDeviceId_; }
    const WavePlayer* player() const { return player_.get(); }
    const SinkRecorder* recorder() const { return recorder_.get(); }
    const RateConverter& converter() const { return converter_; }
    // Blocks passed on to the player and blocks analysed, since construction;
    // a block counts as analysed once its keys are on the face.
    std::uint64_t blocksPassed() const { return blocksPassed_.load(); }
    std::uint64_t blocksAnalysed() const { return blocksAnalysed_.load(); }

private:
    void DestroyRecorder();
    void DestroyPlayer();

    FacePlayerControl* control_ = nullptr;
    std::atomic<int> inputDeviceId_{-1};
    int outputDeviceId_ = -1;
    std::unique_ptr<WavePlayer> player_;
    std::unique_ptr<SinkRecorder> recorder_;
    // The recorder whose blocks count; read on the worker thread.
    std::atomic<SinkRecorder*> activeRecorder_{nullptr};
    AudioBuffer capture_;
    AudioBuffer playback_;
    std::unique_ptr<CZoSyncRTPlug> component_;
    RateConverter converter_;
    std::vector<std::int16_t> work_;
    std::uint32_t workBytes_ = 0;
    std::int32_t analysisSetting0_ = 100;
    float blockSeconds_ = 0.1f;
    std::int32_t analysisSetting3_ = -15;
    std::atomic<bool> silenced_{true};
    std::int32_t configuration_ = 64000;
    std::int32_t keyStrengthPercent_ = 75;
    bool componentReady_ = false;

    std::atomic<std::uint64_t> blocksPassed_{0};
    std::atomic<std::uint64_t> blocksAnalysed_{0};
};

}  // namespace zo
