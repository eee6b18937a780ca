/*
 * Keeps the headers queued on one open device as pointers in a deque guarded by one mutex. The
 * caller's side marks headers prepared and appends them. The backend's side copies bytes out of
 * the front header (Pull) or into it (Push), and frontOffset_ records how far it got. A header
 * leaves the queue only through CompleteFront, which clears WHDR_INQUEUE, sets WHDR_DONE and posts
 * the done message while the lock is still held. No bytes move until SetRunning(true).
 */
#include "platform/wave/WaveQueue.h"

#include <algorithm>
#include <cstring>

#include "platform/thread/ThreadMessages.h"

namespace zo {

WaveQueue::WaveQueue(ThreadId notifyThread, std::uint32_t doneMessage, std::uint32_t handle)
    : notifyThread_(notifyThread), doneMessage_(doneMessage), handle_(handle) {}

MMRESULT WaveQueue::Prepare(WaveHeader& header) {
    // A null buffer passes only when bufferLength is 0; Pull and Push then take 0 bytes, skip
    // memcpy and complete that header at once.
    if (header.data == nullptr && header.bufferLength != 0) {
        return MMSYSERR_INVALPARAM;
    }
    std::lock_guard lock(mutex_);
    if ((header.flags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    header.flags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveQueue::Unprepare(WaveHeader& header) {
    std::lock_guard lock(mutex_);
    if ((header.flags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    header.flags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveQueue::Add(WaveHeader& header) {
    std::lock_guard lock(mutex_);
    if ((header.flags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    if ((header.flags & WHDR_INQUEUE) != 0) {
        return WAVERR_STILLPLAYING;
    }
    // Clearing a done flag left from an earlier round and zeroing bytesRecorded makes a reused
    // header report only this round.
    header.flags = (header.flags & ~WHDR_DONE) | WHDR_INQUEUE;
    header.bytesRecorded = 0;
    queue_.push_back(&header);
    return MMSYSERR_NOERROR;
}

void WaveQueue::SetRunning(bool running) {
    std::lock_guard lock(mutex_);
    running_ = running;
}

bool WaveQueue::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t WaveQueue::queuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// Resetting frontOffset_ here lets the next front header start at its first byte.
void WaveQueue::CompleteFront() {
    WaveHeader* header = queue_.front();
    queue_.pop_front();
    frontOffset_ = 0;
    header->flags = (header->flags & ~WHDR_INQUEUE) | WHDR_DONE;
    // Posting under the lock keeps the done messages in queue order even when
    // a reset on one thread races with the backend completing a block.
    if (notifyThread_ != 0) {
        PostThreadMessage(notifyThread_, doneMessage_, handle_,
                          static_cast<LParam>(reinterpret_cast<std::uintptr_t>(header)));
    }
}

void WaveQueue::CompleteAll() {
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        // Only the front header can be partly used. The first pass records frontOffset_, then
        // CompleteFront zeroes it, so every later header reports 0 bytes.
        queue_.front()->bytesRecorded = static_cast<std::uint32_t>(frontOffset_);
        CompleteFront();
    }
}

void WaveQueue::CompletePartial() {
    std::lock_guard lock(mutex_);
    // With frontOffset_ at 0 nothing was captured into the front header, so it stays queued for
    // the next start.
    if (!queue_.empty() && frontOffset_ > 0) {
        queue_.front()->bytesRecorded = static_cast<std::uint32_t>(frontOffset_);
        CompleteFront();
    }
}

std::size_t WaveQueue::Pull(void* dst, std::size_t bytes) {
    auto* out = static_cast<char*>(dst);
    std::size_t copied = 0;
    std::lock_guard lock(mutex_);
    while (running_ && copied < bytes && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        // A request can span several headers. For example, 1000 bytes with a 960-byte front header
        // at offset 0 takes 960, completes that header, then takes 40 from the next one.
        const std::size_t left = header->bufferLength - frontOffset_;
        const std::size_t take = std::min(left, bytes - copied);
        if (take > 0) {
            std::memcpy(out + copied, header->data + frontOffset_, take);
        }
        copied += take;
        frontOffset_ += take;
        if (frontOffset_ >= header->bufferLength) {
            CompleteFront();
        }
    }
    return copied;
}

void WaveQueue::Push(const void* src, std::size_t bytes) {
    const auto* in = static_cast<const char*>(src);
    std::size_t used = 0;
    std::lock_guard lock(mutex_);
    while (running_ && used < bytes && !queue_.empty()) {
        WaveHeader* header = queue_.front();
        const std::size_t room = header->bufferLength - frontOffset_;
        const std::size_t take = std::min(room, bytes - used);
        if (take > 0) {
            std::memcpy(header->data + frontOffset_, in + used, take);
        }
        used += take;
        frontOffset_ += take;
        if (frontOffset_ >= header->bufferLength) {
            header->bytesRecorded = static_cast<std::uint32_t>(frontOffset_);
            CompleteFront();
        }
    }
}

}  // namespace zo
