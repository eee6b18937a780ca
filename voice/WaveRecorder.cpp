/*
 * Records from a wave input device into blocks, with device notifications handled on a message
 * thread that Open creates once and later Opens reuse. Start queues up to kQueuedBuffers blocks.
 * Each block the device returns reaches Filled as MM_WIM_DATA on that thread, and Filled queues a
 * new block while recording goes on. In ring mode each block is lent to OnBlockFilled and then
 * given back at once. In linear mode the blocks stay queued until the newest one returns; StopData
 * then joins them into a private copy and the attached buffer. mutex_ guards the device and
 * queued_, and stopped_ wakes the waiters in WaitUntilStopped when recording_ falls.
 */
#include "voice/WaveRecorder.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/trace/Trace.h"
#include "voice/AudioFormat.h"

namespace zo {

WaveRecorder::WaveRecorder() = default;

WaveRecorder::~WaveRecorder() {
    Shutdown();
}

void WaveRecorder::Shutdown() {
    // Forced, so the device is reset and closed even when it was already open before Start.
    Close(true);
    if (thread_) {
        // The done messages of the reset come first; the exit message then
        // finds no device open and ends the thread.
        thread_->Post(kExitMessage);
        thread_.reset();
    }
    // Gives back any blocks still queued and frees the private copy; swapping with an empty vector
    // releases its capacity, which clear would keep.
    std::lock_guard lock(mutex_);
    CleanStream();
    std::vector<char>().swap(privateCopy_);
}

ThreadId WaveRecorder::threadId() const {
    return thread_ ? thread_->id() : 0;
}

std::uint32_t WaveRecorder::ElapsedMs(std::uint64_t bytes) const {
    if (!format_ || format_->avgBytesPerSec == 0) {
        return 0;
    }
    // For example, 48000 bytes at 96000 bytes a second give 500 ms.
    return static_cast<std::uint32_t>(bytes * 1000 / format_->avgBytesPerSec);
}

bool WaveRecorder::SelectFormat(std::uint32_t mask) {
    // Mask 0 takes the formats that the default input device reports; if that query fails, the
    // mask stays 0.
    if (mask == 0) {
        WaveDeviceCaps caps;
        if (WaveInDeviceCaps(WAVE_MAPPER, caps) == MMSYSERR_NOERROR) {
            mask = caps.formats;
        }
    }
    const std::uint32_t code = PreferredCaptureCode(mask);
    if (code == 0) {
        Trace("WaveRecorder: no 16-bit capture format in mask " + std::to_string(mask));
        return false;
    }
    formatCode_ = code;
    format_ = FormatForCode(code);
    if (buffer_ != nullptr) {
        buffer_->SetFormat(*format_);
    }
    return true;
}

bool WaveRecorder::Open(std::uint32_t mask) {
    // The device goes first: its blocks must be back before they are freed.
    device_.reset();
    CleanStream();
    if (!SelectFormat(mask)) {
        return false;
    }
    // The thread's id goes to WaveIn::Open below, so the device's notifications reach ThreadMain.
    if (!thread_) {
        try {
            thread_ = std::make_unique<MessageThread>([this] { ThreadMain(); },
                                                      ThreadPriority::TimeCritical);
        } catch (const std::system_error& error) {
            Trace(std::string("WaveRecorder: cannot create its thread: ") + error.what());
            return false;
        }
    }
    if (WaveIn::Open(device_, deviceId_, *format_, thread_->id()) != MMSYSERR_NOERROR) {
        Trace("WaveRecorder: cannot open wave input device " + std::to_string(deviceId_));
        return false;
    }
    // Widened to 64 bits before multiplying; for example, 96000 bytes a second and a limit of
    // 10000 ms give 960000 bytes.
    byteLimit_ = std::uint64_t{format_->avgBytesPerSec} * limitMs_ / 1000;
    return true;
}

bool WaveRecorder::Start(std::uint32_t mask) {
    // A Start during recording acts as a stop and fails. It runs before the lock_guard because
    // ResetDevice and WaitUntilStopped lock mutex_ themselves.
    if (recording_) {
        ResetDevice();
        WaitUntilStopped();
        return false;
    }
    discard_ = false;
    std::lock_guard lock(mutex_);
    CleanStream();
    queuedBytes_ = 0;
    recordedBytes_ = 0;
    // keepDeviceOpen_ records whether the device was already open before this Start; if so,
    // Close(false) leaves it open.
    if (!device_) {
        if (!Open(mask)) {
            return false;
        }
        keepDeviceOpen_ = false;
    } else {
        keepDeviceOpen_ = true;
    }
    int added = 0;
    while (added < kQueuedBuffers && AddBuffer()) {
        ++added;
    }
    // Nothing could be queued, for example because the byte limit is 0.
    if (added == 0) {
        return false;
    }
    stopping_ = false;
    recording_ = true;
    device_->Start();
    OnStarted();
    return true;
}

bool WaveRecorder::AddBuffer() {
    if (!format_ || !device_) {
        return false;
    }
    // The limit counts bytes queued, not bytes recorded. With 19200-byte blocks and a limit of
    // 960000, the 51st call finds 960000 queued and stops.
    if (!ringMode_ && queuedBytes_ >= byteLimit_) {
        OnProgress(ElapsedMs(recordedBytes_));
        return false;
    }
    // By default a block is a fifth of a second: 96000 / 5 = 19200 bytes.
    const std::uint32_t size = blockBytes_ != 0 ? blockBytes_ : format_->avgBytesPerSec / 5;
    if (ringMode_ && size > ringBlocks_.blockBytes()) {
        Trace("WaveRecorder: block of " + std::to_string(size) + " bytes exceeds the ring pool");
        return false;
    }
    AudioBlock* block = (ringMode_ ? ringBlocks_ : linearBlocks_).Take(size);
    if (block == nullptr) {
        return false;
    }
    block->bytes = 0;
    block->header.data = block->data;
    block->header.bufferLength = size;
    // The header's user field points back to its block.
    block->header.user = reinterpret_cast<std::uintptr_t>(block);
    if (device_->Prepare(block->header) != MMSYSERR_NOERROR) {
        GiveBack(block);
        return false;
    }
    block->prepared = 1;
    if (device_->AddBuffer(block->header) != MMSYSERR_NOERROR) {
        device_->Unprepare(block->header);
        GiveBack(block);
        return false;
    }
    // Blocks queued while discard_ is set do not count toward the limit.
    if (!discard_) {
        queuedBytes_ += size;
    }
    OnProgress(ElapsedMs(recordedBytes_));
    queued_.push_back(block);
    return true;
}

void WaveRecorder::Filled(WaveHeader* header) {
    std::lock_guard lock(mutex_);
    // A header that is not queued belongs to blocks already given back (a
    // device closed with blocks queued); there is nothing left to do for it.
    const auto found = std::find_if(queued_.begin(), queued_.end(), [header](AudioBlock* block) {
        return &block->header == header;
    });
    if (found == queued_.end()) {
        return;
    }
    AudioBlock* block = *found;
    block->bytes = header->bytesRecorded;
    if ((header->flags & WHDR_DONE) != 0) {
        if (device_) {
            device_->Unprepare(*header);
        } else {
            header->flags &= ~WHDR_PREPARED;
        }
        block->prepared = 0;
        // Whether the block counts is decided when it comes back, by the discard_ value at that
        // moment.
        block->discard = discard_ ? 1 : 0;
    }
    const bool counted = block->discard == 0;

    if (ringMode_) {
        // The queue only holds blocks still at the device.
        queued_.erase(found);
        // A block that comes back empty, as after a reset, is not replaced, so the queue drains
        // and recording ends.
        if (block->bytes > 0 && recording_ && !stopping_) {
            AddBuffer();
        }
        const bool last = queued_.empty();
        if (last) {
            if (device_) {
                device_->Stop();
            }
            StopData();
            recording_ = false;
            stopping_ = false;
            stopped_.notify_all();
        }
        OnBlockFilled(block);
        GiveBack(block);
        // The device is reset only after the hook has had the last block.
        if (last) {
            if (device_) {
                device_->Reset();
            }
            OnStoppedRecording(0, 0);
        }
        return;
    }

    if (counted) {
        recordedBytes_ += block->bytes;
    }
    if (block->bytes > 0 && recording_ && !stopping_) {
        AddBuffer();
    }
    // If AddBuffer above queued a new block, that block is now the back, so recording ends only on
    // a return that queued nothing.
    if (block != queued_.back()) {
        OnBlockFilled(block);
        return;
    }
    if (device_) {
        device_->Stop();
    }
    // 1 when the recorded bytes reached the limit, 0 for a stop by reset or an empty block.
    const int limitReached = byteLimit_ <= recordedBytes_ ? 1 : 0;
    StopData();
    recording_ = false;
    stopping_ = false;
    stopped_.notify_all();
    // The hook gets the whole recording as one block, lent for the call.
    OnBlockFilled(&joined_);
    OnStoppedRecording(ElapsedMs(recordedBytes_), limitReached);
}

void WaveRecorder::StopData() {
    Trace("StopData\n");
    std::uint64_t total = 0;
    for (AudioBlock* block : queued_) {
        // Blocks that never came back are still prepared and are unprepared here before their data
        // is read.
        if (block->prepared != 0) {
            if (device_) {
                device_->Unprepare(block->header);
            }
            block->prepared = 0;
        }
        if (block->discard == 0) {
            total += block->bytes;
        }
    }
    if (queued_.empty()) {
        return;  // a ring recording keeps nothing
    }
    if (buffer_ != nullptr) {
        buffer_->Allocate(total);
        buffer_->Lock();
    }
    // The private copy is made whether or not a buffer is attached, because joined_ points into
    // it.
    privateCopy_.assign(total, 0);
    Trace("StopData-CopyData\n");
    std::size_t at = 0;
    for (const AudioBlock* block : queued_) {
        if (block->discard == 0 && block->bytes > 0) {
            std::memcpy(privateCopy_.data() + at, block->data, block->bytes);
            at += block->bytes;
        }
    }
    if (buffer_ != nullptr) {
        std::memcpy(buffer_->data().data(), privateCopy_.data(), total);
        buffer_->Unlock();
    }
    // The recording now lives in the private copy, lent to the hooks as one
    // block; the device's blocks go back to the store.
    joined_ = AudioBlock{};
    joined_.data = privateCopy_.data();
    joined_.bytes = static_cast<std::uint32_t>(total);
    for (AudioBlock* block : queued_) {
        GiveBack(block);
    }
    queued_.clear();
    linearBlocks_.Trim();
}

void WaveRecorder::CleanStream() {
    Trace("CleanStream\n");
    // Unprepares first, while the device still exists, and only then gives the blocks back to
    // their stores.
    for (AudioBlock* block : queued_) {
        if (block->prepared != 0 && device_) {
            device_->Unprepare(block->header);
            block->prepared = 0;
        }
    }
    Trace("CleanStream-release\n");
    for (AudioBlock* block : queued_) {
        GiveBack(block);
    }
    queued_.clear();
    linearBlocks_.Trim();
}

void WaveRecorder::GiveBack(AudioBlock* block) {
    ringBlocks_.Give(block);
    linearBlocks_.Give(block);
}

void WaveRecorder::ThreadMain() {
    Message message;
    while (GetMessage(message) > 0) {
        if (message.message == MM_WIM_DATA) {
            // lParam carries the address of the returned header.
            Filled(reinterpret_cast<WaveHeader*>(static_cast<std::uintptr_t>(message.lParam)));
        } else if (message.message == kExitMessage) {
            std::lock_guard lock(mutex_);
            // An exit message is ignored while a device is open; the loop goes on taking messages.
            if (!device_) {
                return;
            }
        }
    }
}

void WaveRecorder::ResetDevice() {
    std::lock_guard lock(mutex_);
    if (device_) {
        // stopping_ keeps Filled from queueing new blocks while the reset returns the old ones.
        stopping_ = true;
        device_->Reset();
    }
}

void WaveRecorder::Reset() {
    ResetDevice();
    WaitUntilStopped();
}

void WaveRecorder::WaitUntilStopped() {
    // On the recorder's thread the last block could never come back.
    if (threadId() == GetCurrentThreadId()) {
        return;
    }
    std::unique_lock lock(mutex_);
    // Returns at once when nothing is recording.
    stopped_.wait(lock, [this] { return !recording_.load(); });
}

void WaveRecorder::Close(bool force) {
    // When Start found the device already open, only a forced Close closes it.
    if (!force && keepDeviceOpen_) {
        return;
    }
    Reset();
    std::lock_guard lock(mutex_);
    device_.reset();
}

}  // namespace zo
