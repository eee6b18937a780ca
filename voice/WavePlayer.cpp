/*
 * Plays sound from an attached buffer, or in ring mode from blocks handed in by Enqueue, through a
 * wave output device whose done messages arrive on the player's own time-critical message thread.
 * Start opens the device paused, queues two blocks and restarts it; each done message writes the
 * next block, then unprepares and releases the finished one. When the queue runs dry the device is
 * reset, a close message is posted and Stop's waiters are woken. Blocks come from two pools, three
 * silence and seven data, and the mutex guards the device and queue between callers and the
 * thread.
 */
#include "voice/WavePlayer.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/trace/Trace.h"
#include "voice/AudioDevices.h"

namespace zo {
namespace {

// Each pool slot holds 96000 bytes, which caps every block size.
constexpr std::uint32_t kPoolBlockBytes = 96000;
constexpr std::size_t kSilenceBlocks = 3;
// Seven data blocks bound how many enqueued blocks can wait or play at once.
constexpr std::size_t kDataBlocks = 7;

// Only one player of the process starts at a time: the counter starts at -1 and
// only the caller that brings it to 0 goes on.
std::atomic<int> startGuard{-1};

class StartTurn {
public:
    // fetch_add returns the old value, so only a caller finding -1 gets the turn; the destructor
    // undoes every increment, turn or not.
    StartTurn() : mine_(startGuard.fetch_add(1) + 1 == 0) {}
    ~StartTurn() { startGuard.fetch_sub(1); }
    StartTurn(const StartTurn&) = delete;
    StartTurn& operator=(const StartTurn&) = delete;
    bool mine() const { return mine_; }

private:
    bool mine_;
};

}  // namespace

WavePlayer::WavePlayer()
    : silence_(kSilenceBlocks, kPoolBlockBytes), data_(kDataBlocks, kPoolBlockBytes) {}

WavePlayer::~WavePlayer() {
    Shutdown();
}

void WavePlayer::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (device_) {
            // stopping_ keeps BlockDone from writing new blocks while Reset returns the queued
            // ones.
            stopping_ = true;
            device_->Reset();
            device_.reset();
        }
    }
    if (thread_) {
        // The done messages of the reset come first; the exit message then
        // finds no device open and ends the thread.
        thread_->Post(kExitMessage);
        thread_.reset();
    }
}

ThreadId WavePlayer::threadId() const {
    return thread_ ? thread_->id() : 0;
}

bool WavePlayer::SetBlockBytes(std::uint32_t bytes) {
    if (bytes < kMinBlockBytes || bytes > kMaxBlockBytes) {
        return false;
    }
    std::uint32_t align = 1;
    // Block sizes snap to whole frames of the attached buffer's format, or to single bytes without
    // one.
    if (buffer_ != nullptr && buffer_->format() && buffer_->format()->blockAlign > 0) {
        align = buffer_->format()->blockAlign;
    }
    // Rounding up may pass the limit by less than a frame; the pool slots
    // hold 96000 bytes, so stay within whole frames below it.
    std::uint32_t rounded = (align / 2 + bytes) / align * align;
    // E.g. align 4, bytes 9602: (2 + 9602) / 4 * 4 = 9604; only a result above the limit drops a
    // frame.
    if (rounded > kMaxBlockBytes) {
        rounded -= align;
    }
    blockBytes_ = rounded;
    defaultBlockSize_ = false;
    return true;
}

int WavePlayer::ResolveDeviceId() const {
    if (!deviceName_.empty()) {
        const int byName = OutputDeviceIdByName(deviceName_);
        // A name that is not found falls back to the numeric device id.
        if (byName != WAVE_MAPPER) {
            return byName;
        }
    }
    return deviceId_;
}

bool WavePlayer::Start(std::uint32_t lengthMs) {
    StartTurn turn;
    // The turn is taken before any check and held until Start returns, so a concurrent second
    // Start fails outright.
    if (!turn.mine() || buffer_ == nullptr || !buffer_->format() || playing_) {
        return false;
    }
    const std::uint64_t clipSize = buffer_->size();
    // A clip needs data; a ring may start empty and play silence until blocks arrive.
    if (!ringMode_ && clipSize == 0) {
        return false;
    }
    const WaveFormat format = *buffer_->format();
    std::lock_guard lock(mutex_);
    if (device_) {
        device_->Reset();
    }

    const std::uint64_t bytesPerSecond = static_cast<std::uint64_t>(format.bitsPerSample / 8) *
                                         format.channels * format.samplesPerSec;
    const std::uint64_t align = std::max<std::uint64_t>(format.blockAlign, 1);
    // Milliseconds become bytes rounded to the nearest frame, optionally capped at the clip; e.g.
    // 48 kHz mono 16-bit, 100 ms: 100 x 96000 / 1000 = 9600 bytes.
    const auto toBytes = [&](std::uint64_t ms, bool capAtClip) {
        const std::uint64_t raw = ms * bytesPerSecond / 1000;
        const std::uint64_t rounded = (raw + align / 2) / align * align;
        return capAtClip ? std::min(rounded, clipSize) : rounded;
    };
    // Length 0 plays to the clip's end; otherwise the end is start plus length, capped at the
    // clip.
    endPosition_ = lengthMs == 0 ? clipSize : toBytes(std::uint64_t{startTimeMs_} + lengthMs, true);
    // Only clip mode caps the start position; a ring has no clip size to cap at.
    readPosition_ = toBytes(startTimeMs_, !ringMode_);
    playedPosition_ = readPosition_;
    if (defaultBlockSize_) {
        // A ring has no clip to cap the block at; the pool slots cap it.
        std::uint64_t bytes = toBytes(kDefaultBlockMs, !ringMode_);
        bytes = std::min<std::uint64_t>(bytes, kPoolBlockBytes / align * align);
        blockBytes_ = static_cast<std::uint32_t>(bytes);
    }
    if (blockBytes_ == 0) {
        return false;
    }

    if (ringMode_) {
        for (auto& slot : ring_) {
            // Blocks left in ring slots from the last run go back to their pool before the indices
            // restart at 0.
            if (AudioBlock* stale = slot.exchange(nullptr)) {
                ReleaseBlock(stale);
            }
        }
        ringWrite_ = 0;
        ringRead_ = 0;
        ringHadSound_ = false;
        gapBlocks_ = 0;
    }
    if (!thread_) {
        try {
            thread_ = std::make_unique<MessageThread>([this] { ThreadMain(); },
                                                      ThreadPriority::TimeCritical);
        } catch (const std::system_error& error) {
            Trace(std::string("WavePlayer: cannot create its thread: ") + error.what());
            return false;
        }
    }
    // Any device kept from the last run is closed before a new one is opened with this thread
    // receiving its messages.
    device_.reset();
    if (WaveOut::Open(device_, ResolveDeviceId(), format, thread_->id()) != MMSYSERR_NOERROR) {
        Trace("cannot open wave device !");
        return false;
    }
    // Opening paused lets the first two blocks queue before any plays, so one block is always in
    // reserve.
    device_->Pause();
    stopping_ = false;
    if (ringMode_) {
        WriteBlock();
        // Ring mode queues two blocks even if the first fails; a clip writes the second only after
        // the first succeeds.
        WriteBlock();
    } else if (WriteBlock()) {
        WriteBlock();
    }
    // With nothing queued no done message would ever come, so the start is abandoned.
    if (queue_.empty()) {
        device_->Reset();
        return false;
    }
    playing_ = true;
    paused_ = false;
    device_->Restart();
    return true;
}

bool WavePlayer::WriteBlock() {
    // OnBeforeBlock may change the mute flag for each block.
    bool mute = muted_;
    const std::uint32_t size = blockBytes_;
    OnBeforeBlock(size, &mute);
    const WaveFormat format = *buffer_->format();
    // 8-bit samples are unsigned with silence at 0x80; wider samples are signed with silence at 0.
    const char silence = format.bitsPerSample == 8 ? static_cast<char>(0x80) : 0;

    AudioBlock* block = nullptr;
    if (ringMode_) {
        block = ring_[static_cast<std::size_t>(ringRead_)].load(std::memory_order_acquire);
        if (block != nullptr) {
            ringRead_ = (ringRead_ + 1) % kRingSize;
            ringHadSound_ = true;
            if (mute) {
                std::memset(block->data, silence, block->bytes);
            }
        } else {
            // An empty ring slot is played as a silence block so the device never runs dry; gaps
            // are counted only after the first real block.
            block = silence_.Take(size);
            if (block == nullptr) {
                return false;
            }
            std::memset(block->data, silence, size);
            if (ringHadSound_) {
                gapBlocks_.fetch_add(1);
            }
        }
    } else {
        if (readPosition_ >= endPosition_) {
            return false;
        }
        // The last clip block is cut to what remains before the end position.
        block = data_.Take(
            static_cast<std::size_t>(std::min<std::uint64_t>(size, endPosition_ - readPosition_)));
        if (block == nullptr) {
            return false;
        }
        if (mute) {
            std::memset(block->data, silence, block->bytes);
        } else {
            buffer_->Lock();
            std::memcpy(block->data, buffer_->data().data() + readPosition_, block->bytes);
            buffer_->Unlock();
        }
    }

    block->header = WaveHeader{};
    block->header.data = block->data;
    block->header.bufferLength = block->bytes;
    block->header.user = reinterpret_cast<std::uintptr_t>(block);
    if (device_->Prepare(block->header) == MMSYSERR_NOERROR) {
        block->prepared = 1;
        if (device_->Write(block->header) == MMSYSERR_NOERROR) {
            OnBlockQueued(block);
            queue_.push_back(block);
            // Only clip mode advances the read position; ring blocks come from slots.
            if (!ringMode_) {
                readPosition_ += block->bytes;
            }
            return true;
        }
        device_->Unprepare(block->header);
    }
    // A ring block that could not be written stays in its slot: it is not
    // lost, and its slot is cleared when it is finally played or the ring is
    // cleared at the next start.
    if (!ringMode_ || !std::any_of(ring_.begin(), ring_.end(),
                                   [block](const auto& slot) { return slot.load() == block; })) {
        ReleaseBlock(block);
    }
    return false;
}

void WavePlayer::ReleaseBlock(AudioBlock* block) {
    // A store ignores a block that is not one of its own.
    silence_.Give(block);
    data_.Give(block);
}

void WavePlayer::BlockDone() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return;
    }
    // The next block is written before the finished one is unprepared, keeping two blocks at the
    // device.
    if (!stopping_ && device_) {
        WriteBlock();
    }
    AudioBlock* block = queue_.front();
    queue_.pop_front();
    if (device_) {
        device_->Unprepare(block->header);
    }
    block->prepared = 0;
    if (ringMode_) {
        for (auto& slot : ring_) {
            AudioBlock* expected = block;
            // The played block's slot is cleared so Enqueue can reuse it; a silence block matches
            // no slot.
            if (slot.compare_exchange_strong(expected, nullptr)) {
                break;
            }
        }
    }
    playedPosition_ += block->bytes;
    OnBlockPlayed(playedPosition_, block);
    ReleaseBlock(block);

    if (queue_.empty()) {
        if (device_) {
            device_->Reset();
        }
        // The device is closed later, on the thread's next message, and only if no new Start has
        // set playing_ by then.
        PostThreadMessage(GetCurrentThreadId(), kCloseMessage, 0, 0);
        // stopping_ means Stop or Shutdown ended playback, so OnStopped gets 1; running out of
        // sound gives 0.
        const bool byRequest = stopping_;
        playing_ = false;
        stopping_ = false;
        paused_ = false;
        stopped_.notify_all();
        OnStopped(byRequest ? 1 : 0);
    }
}

void WavePlayer::ThreadMain() {
    Message message;
    while (GetMessage(message) > 0) {
        switch (message.message) {
            case MM_WOM_DONE:
                BlockDone();
                break;
            case kExitMessage: {
                std::lock_guard lock(mutex_);
                // The exit message ends the thread only with no device open; with one open it is
                // ignored.
                if (!device_) {
                    return;
                }
                break;
            }
            case kCloseMessage: {
                std::lock_guard lock(mutex_);
                if (!playing_) {
                    device_.reset();
                }
                break;
            }
            default:
                break;
        }
    }
}

void WavePlayer::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (!device_ || !playing_) {
            return;
        }
        stopping_ = true;
        device_->Reset();
    }
    // On the player's thread the last block could never come back.
    if (threadId() == GetCurrentThreadId()) {
        return;
    }
    // Waits for BlockDone to empty the queue and clear playing_ after the reset.
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return !playing_.load(); });
}

void WavePlayer::Close() {
    std::lock_guard lock(mutex_);
    device_.reset();
}

bool WavePlayer::Enqueue(const void* data, std::uint32_t bytes) {
    // Only a ring takes blocks, and none may exceed the block size used for playback.
    if (!ringMode_ || bytes > blockBytes_) {
        return false;
    }
    AudioBlock* block = data_.Take();
    auto& slot = ring_[static_cast<std::size_t>(ringWrite_)];
    if (block == nullptr || slot.load() != nullptr) {
        // Dropped: seven blocks are waiting or playing. A busy slot is never
        // overwritten.
        data_.Give(block);
        return false;
    }
    block->bytes = bytes;
    if (bytes > 0) {
        std::memcpy(block->data, data, bytes);
    }
    // The release store publishes the copied bytes to WriteBlock's acquire load on the player's
    // thread.
    slot.store(block, std::memory_order_release);
    ringWrite_ = (ringWrite_ + 1) % kRingSize;
    return true;
}

}  // namespace zo
