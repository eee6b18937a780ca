#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/thread/MessageThread.h"
#include "platform/wave/Wave.h"
#include "voice/AudioBlock.h"
#include "voice/AudioBuffer.h"
#include "voice/BlockStore.h"

namespace zo {

// Records an input device in fixed-size blocks on a worker thread of its own.
// Four blocks stay queued at the device; each filled block goes to the
// block-filled hook. In linear mode the blocks are kept and joined, when
// capture ends, into the attached AudioBuffer (up to a byte limit); in ring
// mode each block is handed on and given back to a fixed pool of nine.
//
// Threads: Start, Reset, Close and the setters belong to the owning thread.
// Device notifications run on the recorder's thread, which lives from the
// first Start until destruction, and so do the hooks, except the ones Start
// calls itself: OnStarted, and OnProgress for the blocks queued at the start,
// run on the thread that calls Start. Every hook runs with the recorder's lock
// held, so a hook must not call Start, Reset, ResetDevice or Close.
//
// The recorder owns its blocks (BlockStore) and lends them to the hooks for
// the length of a call.
class WaveRecorder {
public:
    static constexpr std::size_t kRingBlocks = 9;
    static constexpr std::uint32_t kPoolBlockBytes = 96000;
    static constexpr int kQueuedBuffers = 4;
    static constexpr std::uint32_t kDefaultLimitMs = 60000;
    // Thread message of the worker: end the thread once no device is open.
    static constexpr std::uint32_t kExitMessage = 0x601;

    WaveRecorder();
    virtual ~WaveRecorder();
    WaveRecorder(const WaveRecorder&) = delete;
    WaveRecorder& operator=(const WaveRecorder&) = delete;

    void Attach(AudioBuffer* buffer) { buffer_ = buffer; }
    void Detach() { buffer_ = nullptr; }
    // 0 means a fifth of a second of the format. Ring blocks cannot exceed the
    // pool's 96000 bytes: a larger size makes the start fail.
    void SetBlockBytes(std::uint32_t bytes) { blockBytes_ = bytes; }
    void SetDeviceId(int deviceId) { deviceId_ = deviceId; }
    void SetRingMode(bool ring) { ringMode_ = ring; }
    // The longest linear recording.
    void SetLimitMs(std::uint32_t ms) { limitMs_ = ms; }
    // Blocks recorded from now on are marked as discarded and not counted.
    void SetDiscard(bool discard) { discard_ = discard; }

    // Chooses the capture format from a mask of format codes (0: what the
    // default input device offers) and puts it into the attached buffer.
    // Fails, changing nothing, when the mask holds no usable code.
    bool SelectFormat(std::uint32_t mask);
    // Opens the device if it is not open and starts capture. Refused while
    // recording: the device is then reset and, unless called on the recorder's
    // thread, the running capture has ended when it returns.
    bool Start(std::uint32_t mask);
    // Ends capture and waits until the last block has come back (not when
    // called on the recorder's thread).
    void Reset();
    // Ends capture without waiting.
    void ResetDevice();
    // Releases the device, unless it was open before Start and force is 0.
    void Close(bool force);

    bool recording() const { return recording_.load(); }
    std::uint64_t recordedBytes() const { return recordedBytes_; }
    const std::optional<WaveFormat>& format() const { return format_; }
    std::uint32_t formatCode() const { return formatCode_; }
    int deviceId() const { return deviceId_; }
    ThreadId threadId() const;

protected:
    // Hooks; see the class comment for their thread and lock.
    virtual void OnProgress(std::uint32_t /*elapsedMs*/) {}
    virtual void OnBlockFilled(AudioBlock* /*block*/) {}
    virtual void OnStarted() {}
    virtual void OnStoppedRecording(std::uint32_t /*elapsedMs*/, int /*limitReached*/) {}

    // Closes the device, ends the thread and frees the blocks. A subclass that
    // overrides a hook calls it first in its destructor.
    void Shutdown();

private:
    bool Open(std::uint32_t mask);
    bool AddBuffer();
    void Filled(WaveHeader* header);
    void StopData();
    void CleanStream();
    void GiveBack(AudioBlock* block);
    void WaitUntilStopped();
    std::uint32_t ElapsedMs(std::uint64_t bytes) const;
    void ThreadMain();

    AudioBuffer* buffer_ = nullptr;
    std::optional<WaveFormat> format_;
    std::uint32_t formatCode_ = 0;
    int deviceId_ = WAVE_MAPPER;
    std::uint32_t blockBytes_ = 0;
    std::uint32_t limitMs_ = kDefaultLimitMs;
    std::atomic<bool> recording_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> discard_{false};
    bool keepDeviceOpen_ = false;
    bool ringMode_ = false;

    // Guards everything below it, the device included; stopped_ is told when
    // recording_ falls.
    std::mutex mutex_;
    std::condition_variable stopped_;
    // The blocks given to the device, in order: in ring mode those still
    // there, in linear mode every block of the recording.
    std::deque<AudioBlock*> queued_;
    std::uint64_t queuedBytes_ = 0;
    std::uint64_t recordedBytes_ = 0;
    std::uint64_t byteLimit_ = 0;
    // A finished linear recording, joined: the block the last hook is lent.
    std::vector<char> privateCopy_;
    AudioBlock joined_;

    BlockStore ringBlocks_{kRingBlocks, kPoolBlockBytes};
    BlockStore linearBlocks_;
    std::unique_ptr<WaveIn> device_;
    std::unique_ptr<MessageThread> thread_;
};

}  // namespace zo
