/*
 * Runs each microphone block on the recorder's thread through two paths. The block is queued
 * unchanged on a WavePlayer bound to the virtual output device. Unless the silenced flag is set,
 * its first 4800 samples are also converted to 16 kHz in a reusable work buffer and passed to the
 * lip-sync component, whose keys go onto the face control's mouth track. SetUp comes before Start;
 * Start builds player and recorder, StartCapture rebuilds the recorder for another input, and Stop
 * or the destructor take them down recorder first. The atomic silenced flag, active recorder and
 * input id are what the worker thread reads while the main thread changes them.
 */
#include "voice/LipSyncEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/thread/Clock.h"
#include "platform/trace/Trace.h"
#include "voice/AudioDevices.h"
#include "voice/AudioFormat.h"
#include "voice/FacePlayerControl.h"
#include "voice/VisemeMap.h"

namespace zo {

namespace {

// How long a torn-down device gets to hand back its last block before the
// objects it might still touch go.
constexpr std::uint32_t kSettleMs = 100;
// Pause between resetting a running recorder's device and destroying it when capture moves to
// another input; kSettleMs then follows the destruction before a new recorder is made.
constexpr std::uint32_t kDeviceResetMs = 10;

// Copies sizeof(T) bytes instead of casting, so the read need not be aligned; bytes are taken in
// the host's order.
template <typename T>
T ReadLittle(const unsigned char* at) {
    T value{};
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

LipSyncEngine::LipSyncEngine() : LipSyncEngine(std::make_unique<CZoSyncRTPlug>()) {}

LipSyncEngine::LipSyncEngine(std::unique_ptr<CZoSyncRTPlug> component)
    : component_(std::move(component)) {}

LipSyncEngine::~LipSyncEngine() {
    // The recorder's thread goes first: the component must not be closed
    // under a block that is being analysed.
    DestroyRecorder();
    if (componentReady_) {
        component_->Close();
    }
    VisemeMap::Instance().Clear();
    DestroyPlayer();
    // The audio buffers are freed last, after the recorder and player attached to them are gone.
    converter_.Free();
    capture_.Free();
    playback_.Free();
}

void LipSyncEngine::SetUp(FacePlayerControl* control) {
    control_ = control;
    VisemeMap::Instance().LoadFromProgramFolder();
    // componentReady_ keeps Init to one call however often SetUp runs, while the public words
    // below are rewritten on every SetUp.
    if (!componentReady_) {
        component_->Init();
        componentReady_ = true;
    }
    // Word w gets entry w - kPlugFirstPublicWord, so the table must hold one entry per word from
    // first to last inclusive.
    for (int word = kPlugFirstPublicWord; word <= kPlugLastPublicWord; ++word) {
        *PlugPublicWord(component_.get(), word) = kPlugHostSettings[word - kPlugFirstPublicWord];
    }
    if (converter_.Configure(kCaptureRate, kAnalysisRate)) {
        converter_.Reset();
    }
    playback_.SetFormat(kFormat48kMono16);
    outputDeviceId_ = VirtualAudioDeviceId(0, kVirtualDeviceOut);
}

void LipSyncEngine::Start(int enable) {
    // A second Start while either object exists changes nothing, not even the silenced flag or the
    // control's option.
    if (player_ || recorder_) {
        return;
    }
    player_ = std::make_unique<WavePlayer>();
    player_->Attach(&playback_);
    player_->SetDeviceId(outputDeviceId_);
    player_->SetRingMode(true);
    if (!player_->SetBlockBytes(kCaptureBlockBytes) || !player_->Start(0)) {
        Trace("LipSyncEngine: the voice cannot be played into the virtual audio device");
    }
    if (work_.empty()) {
        work_.assign(kWorkSamples, 0);
        workBytes_ = kWorkBytes;
    }
    recorder_ = std::make_unique<SinkRecorder>();
    const int input = InputDeviceIdByName(ReadPreferredRecordingDevice());
    inputDeviceId_ = input;
    // The silenced flag is set only after capture runs, so blocks arriving before then follow
    // whatever the flag held, which construction and Stop leave set.
    StartCapture(input);
    silenced_ = enable == 0;
    if (control_ != nullptr) {
        control_->SetOption(kOptionLipSync, enable);
    }
}

void LipSyncEngine::StartCapture(int inputDeviceId) {
    if (!recorder_) {
        return;
    }
    inputDeviceId_ = inputDeviceId;
    // Read before the swap silences the engine, so a running lip-sync resumes on the new recorder
    // and a silenced one stays silenced.
    const bool wasOn = !silenced_.load();
    if (recorder_->recording()) {
        silenced_ = true;
        activeRecorder_ = nullptr;
        recorder_->SetOwner(nullptr);
        recorder_->ResetDevice();
        Sleep(kDeviceResetMs);
        recorder_.reset();
        Sleep(kSettleMs);
        recorder_ = std::make_unique<SinkRecorder>();
    }
    recorder_->SetSinkId(inputDeviceId);
    recorder_->SetBlockBytes(kCaptureBlockBytes);
    recorder_->Attach(&capture_);
    if (!recorder_->SelectFormat(kFormat48kMono16) || !recorder_->Start(kFormat48kMono16)) {
        Trace("LipSyncEngine: capture does not start on input " + std::to_string(inputDeviceId));
    }
    // Published only once the recorder is configured; while this is null OnBlock drops every
    // block.
    activeRecorder_ = recorder_.get();
    recorder_->SetOwner(this);
    if (wasOn) {
        silenced_ = false;
    }
}

void LipSyncEngine::SetEnabled(int enable) {
    silenced_ = enable == 0;
    if (control_ != nullptr) {
        control_->SetOption(kOptionLipSync, enable);
    }
}

void LipSyncEngine::Stop() {
    if (control_ != nullptr) {
        control_->SetOption(kOptionLipSync, 0);
    }
    if (recorder_) {
        DestroyRecorder();
    }
    if (player_) {
        player_->Stop();
        if (const std::uint64_t gaps = player_->gapBlocks(); gaps > 0) {
            // The microphone's blocks came late: the call heard silence.
            Trace("LipSyncEngine: " + std::to_string(gaps) +
                  " blocks of silence filled gaps in the voice");
        }
        Sleep(kSettleMs);
        DestroyPlayer();
    }
    // With the work buffer empty OnBlock skips analysis until the next Start allocates it again.
    work_.clear();
    work_.shrink_to_fit();
    workBytes_ = 0;
}

void LipSyncEngine::DestroyRecorder() {
    if (!recorder_) {
        return;
    }
    activeRecorder_ = nullptr;
    recorder_->SetOwner(nullptr);
    silenced_ = true;
    recorder_->ResetDevice();
    Sleep(kSettleMs);
    recorder_->Detach();
    // Waits for the recorder's thread, so no block reaches the engine after.
    recorder_.reset();
}

void LipSyncEngine::DestroyPlayer() {
    if (!player_) {
        return;
    }
    player_->Detach();
    player_->Close();
    player_.reset();
}

void LipSyncEngine::OnBlock(int sinkId, const WaveFormat& /*format*/, AudioBlock* block,
                            int /*reserved*/) {
    // Loaded once so every check and the rest of this call see the same recorder even if the main
    // thread clears it meanwhile.
    SinkRecorder* recorder = activeRecorder_.load();
    if (block == nullptr || block->data == nullptr || recorder == nullptr ||
        !recorder->recording() || block->bytes == 0 || sinkId != inputDeviceId_.load()) {
        return;
    }
    // The voice is queued before the silenced check, so the partner hears it with lip-sync on or
    // off; blocksPassed counts the block even without a player.
    if (player_) {
        player_->Enqueue(block->data, block->bytes);
    }
    blocksPassed_.fetch_add(1);
    if (silenced_.load() || work_.empty()) {
        return;
    }
    // Zeroing first leaves zeros after the converted part of a short block, and the full 3200
    // bytes are analysed anyway; an odd byte count drops its last byte.
    std::fill(work_.begin(), work_.end(), std::int16_t{0});
    // A block longer than 100 ms is analysed on its first 100 ms: the work
    // buffer holds no more. The samples are copied out because the block's
    // bytes need not be aligned for 16-bit reads.
    const std::uint32_t samples = std::min(block->bytes / 2, kCaptureBlockSamples);
    std::int16_t input[kCaptureBlockSamples];
    std::memcpy(input, block->data, samples * 2);
    converter_.Convert(work_.data(), input, samples);
    Analyse(work_.data(), static_cast<int>(workBytes_), 1);
}

void LipSyncEngine::OnEnd(int /*limitReached*/) {
    if (SinkRecorder* recorder = activeRecorder_.load()) {
        recorder->SetOwner(nullptr);
    }
}

void LipSyncEngine::Analyse(const std::int16_t* samples, int bytes, int apply) {
    if (silenced_.load() || !componentReady_) {
        return;
    }
    // blockSeconds_ 0.1 gives lround(100.0) = 100 ms as the component's block length.
    component_->Configure(static_cast<int>(std::lround(blockSeconds_ * 1000)), configuration_,
                          65537);
    component_->SetSetting(CZoSyncRTPlug::kSettingWeightPercent, &analysisSetting0_, 4);
    component_->SetSetting(CZoSyncRTPlug::kSettingLoudnessRange, &analysisSetting3_, 4);
    component_->Process(samples, bytes);
    std::uint32_t result = 0;
    component_->GetResult(&result);
    ApplyVisemes(result, apply);
    blocksAnalysed_.fetch_add(1);  // once its keys are on the face
}

void LipSyncEngine::ApplyVisemes(std::uint32_t result, int apply) {
    if (result == 0) {
        return;
    }
    constexpr std::size_t kListBytes = CZoSyncRTPlug::kListBytes;
    // The array is value-initialised, so bytes the component leaves unwritten, the count among
    // them, read as zero.
    auto list = std::make_unique<unsigned char[]>(kListBytes);  // zeroed
    void* pointer = list.get();
    component_->GetVisemes(result, &pointer, &VisemeMap::Lookup);
    if (control_ != nullptr) {
        // The clearing key goes out for any nonzero result, even with apply 0, so such a call
        // still empties the mouth track.
        control_->AddVisemeKey(-1, 0, kMouthTrack, -1, kMaxStrength);
    }
    const auto* bytes = list.get();
    // A larger count is held to kMaxRecords so the loop reads no record past the list; 65535 gives
    // kMaxRecords keys.
    const int count = std::min<int>(ReadLittle<std::uint16_t>(bytes + CZoSyncRTPlug::kCountOffset),
                                    CZoSyncRTPlug::kMaxRecords);
    for (int i = 0; i < count; ++i) {
        const unsigned char* record = bytes + i * CZoSyncRTPlug::kRecordSize;
        const auto viseme = ReadLittle<std::uint16_t>(record);
        const auto start = ReadLittle<std::int32_t>(record + 4);
        const auto end = ReadLittle<std::int32_t>(record + 8);
        const auto weight = ReadLittle<std::uint16_t>(record + 12);
        // Truncated toward zero: weight 13 gives 13 x 75 x 0.01 = 9.75, so 9; weight 400 gives
        // 300, held to 255 below.
        int strength = static_cast<int>(weight * keyStrengthPercent_ * 0.01);
        if (apply != 0 && control_ != nullptr) {
            strength = std::min(strength, kMaxStrength);
            // Subtracted in 64 bits so end minus start cannot overflow before the cast; start 20,
            // end 45 gives length 25.
            const auto length = static_cast<std::int32_t>(std::int64_t{end} - start);
            control_->AddVisemeKey(start, length, kMouthTrack, static_cast<std::int16_t>(viseme),
                                   static_cast<std::int16_t>(strength));
        }
    }
}

}  // namespace zo
