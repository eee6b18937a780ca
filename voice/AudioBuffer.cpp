/*
 * Holds a buffer's format, a zero-filled data block, a capped name and a recursive lock whose
 * nesting is counted.
 */
#include "voice/AudioBuffer.h"

#include "voice/AudioFormat.h"

namespace zo {

bool AudioBuffer::SetFormat(std::uint32_t code) {
    if (code == 0) {
        return true;
    }
    const auto format = FormatForCode(code);
    if (!format) {
        return false;
    }
    format_ = *format;
    return true;
}

void AudioBuffer::Allocate(std::size_t bytes) {
    // The new block is built zeroed first and then swapped in, so the old contents leave with the
    // temporary.
    std::vector<char> fresh(bytes, 0);
    data_.swap(fresh);
}

void AudioBuffer::Free() {
    // Swapping with an empty vector gives back the capacity as well, which clear would keep.
    std::vector<char>().swap(data_);
}

void AudioBuffer::Lock() {
    lock_.lock();
    // The count changes only while the lock is held, so lockCount gives the current nesting depth.
    ++lockCount_;
}

void AudioBuffer::Unlock() {
    --lockCount_;
    lock_.unlock();
}

void AudioBuffer::SetName(std::string name) {
    if (name.size() > kMaxNameLength) {
        name.resize(kMaxNameLength);
    }
    name_ = std::move(name);
}

}  // namespace zo
