#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/thread/Message.h"
#include "platform/thread/MessageThread.h"
#include "platform/wave/Wave.h"
#include "voice/AudioBlock.h"
#include "voice/AudioBuffer.h"
#include "voice/BlockStore.h"

namespace zo {

// Plays sound to an output device on a worker thread of its own, either a clip
// (the attached AudioBuffer's data, from a start time for a length) or, in ring
// mode, the blocks handed to Enqueue, in order, as they come. A ring player
// keeps two blocks at the device; when no block is waiting it plays silence of
// the block size, so the device never runs dry.
//
// Threads: Start, Stop, Close and the setters belong to the owning thread;
// Enqueue may be called from one other thread (a recorder's worker). Device
// notifications are handled on the player's thread, which lives from the first
// Start until destruction, and so are the hooks, except the ones Start calls
// itself: OnBeforeBlock and OnBlockQueued for the first blocks run on the
// thread that calls Start. Every hook runs with the player's lock held, so a
// hook must not call Start, Stop or Close.
//
// The player owns its blocks (BlockStore) and lends them to the hooks for the
// length of a call.
class WavePlayer {
public:
    static constexpr int kRingSize = 7;
    static constexpr std::uint32_t kMinBlockBytes = 50;
    static constexpr std::uint32_t kMaxBlockBytes = 96000;
    static constexpr std::uint32_t kDefaultBlockMs = 500;
    // Thread messages of the worker: end the thread, close the device.
    static constexpr std::uint32_t kExitMessage = 0x600;
    static constexpr std::uint32_t kCloseMessage = 0x601;

    WavePlayer();
    virtual ~WavePlayer();
    WavePlayer(const WavePlayer&) = delete;
    WavePlayer& operator=(const WavePlayer&) = delete;

    void Attach(AudioBuffer* buffer) { buffer_ = buffer; }
    void Detach() { buffer_ = nullptr; }
    void SetRingMode(bool ring) { ringMode_ = ring; }
    // Takes 50 to 96000 bytes, rounded to the nearest whole frame; anything
    // else fails and changes nothing.
    bool SetBlockBytes(std::uint32_t bytes);
    void SetStartTimeMs(std::uint32_t ms) { startTimeMs_ = ms; }
    // WAVE_MAPPER (the default device) unless set; a non-empty name wins over
    // the id when an output device has that product name (letter case aside).
    void SetDeviceId(int deviceId) { deviceId_ = deviceId; }
    void SetDeviceName(std::string name) { deviceName_ = std::move(name); }
    void SetMuted(bool muted) { muted_ = muted; }

    // Plays `lengthMs` from the start time, or to the end of the clip for 0;
    // in ring mode the length does not matter. Fails when another player is
    // starting at the same moment, with no format, while playing, with neither
    // clip nor ring mode, or when the device will not open or take a block.
    bool Start(std::uint32_t lengthMs);
    // Ring mode: copies a block of at most the block size for playing. Returns
    // false when it is refused (too long, not ring mode) or dropped because
    // seven blocks are already waiting or playing.
    bool Enqueue(const void* data, std::uint32_t bytes);
    // Stops playing and waits until every block has come back. Does not wait
    // when called on the player's thread.
    void Stop();
    void Close();

    bool playing() const { return playing_.load(); }
    std::uint32_t blockBytes() const { return blockBytes_.load(); }
    std::uint64_t playedBytes() const { return playedPosition_.load(); }
    // Ring mode: blocks of silence played since Start because the ring was
    // empty after sound had begun to come, that is gaps in the sound (the
    // silence before the first block is not counted). Each gap delays the
    // sound after it by a block.
    std::uint64_t gapBlocks() const { return gapBlocks_.load(); }
    ThreadId threadId() const;

protected:
    // Hooks; see the class comment for their thread and lock.
    virtual void OnStopped(int /*byRequest*/) {}
    virtual void OnBlockPlayed(std::uint64_t /*playedPosition*/, AudioBlock* /*block*/) {}
    // Before each block is built; setting *mute plays silence for this block.
    virtual void OnBeforeBlock(std::uint32_t /*blockBytes*/, bool* /*mute*/) {}
    virtual void OnBlockQueued(AudioBlock* /*block*/) {}

    // Resets and closes the device and ends the thread. A subclass that
    // overrides a hook calls it first in its destructor, so that no hook runs
    // on a half-destroyed object.
    void Shutdown();

private:
    bool WriteBlock();  // expects mutex_ held
    void BlockDone();
    void ThreadMain();
    void ReleaseBlock(AudioBlock* block);
    int ResolveDeviceId() const;

    AudioBuffer* buffer_ = nullptr;
    bool ringMode_ = false;
    std::array<std::atomic<AudioBlock*>, kRingSize> ring_{};
    int ringWrite_ = 0;          // Enqueue's side only
    int ringRead_ = 0;           // the writing side only
    bool ringHadSound_ = false;  // the writing side only
    std::atomic<std::uint64_t> gapBlocks_{0};
    std::atomic<std::uint32_t> blockBytes_{0};
    bool defaultBlockSize_ = true;
    BlockStore silence_;  // blocks of silence for a ring with nothing waiting
    BlockStore data_;     // blocks of the clip, or handed to Enqueue

    // The blocks at the device, oldest first; guarded by mutex_.
    std::deque<AudioBlock*> queue_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    bool muted_ = false;
    std::uint32_t startTimeMs_ = 0;
    std::uint64_t endPosition_ = 0;
    std::uint64_t readPosition_ = 0;
    std::atomic<std::uint64_t> playedPosition_{0};
    int deviceId_ = WAVE_MAPPER;
    std::string deviceName_;

    // Guards the device and the queue; stopped_ is told when playing_ falls.
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::unique_ptr<WaveOut> device_;
    std::unique_ptr<MessageThread> thread_;
};

}  // namespace zo
