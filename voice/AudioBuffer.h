#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wave/WaveTypes.h"

namespace zo {

// A format and, optionally, one block of sound data. Each player and recorder
// is attached to one; a linear recording leaves its result here. The format
// record exists from the first SetFormat on.
//
// Threads: Lock/Unlock guard the data while one thread writes it and another
// reads it; the format is set before the buffer is shared.
class AudioBuffer {
public:
    static constexpr std::size_t kMaxNameLength = 260;

    // Fills the format from a format code. Code 0 is accepted and changes
    // nothing; an unknown code fails and changes nothing.
    bool SetFormat(std::uint32_t code);
    void SetFormat(const WaveFormat& format) { format_ = format; }
    const std::optional<WaveFormat>& format() const { return format_; }

    // Frees any old data and takes a zeroed block of `bytes`.
    void Allocate(std::size_t bytes);
    void Free();
    std::vector<char>& data() { return data_; }
    const std::vector<char>& data() const { return data_; }
    std::size_t size() const { return data_.size(); }

    void Lock();
    void Unlock();
    int lockCount() const { return lockCount_; }

    // The name is cut to kMaxNameLength characters.
    void SetName(std::string name);
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::optional<WaveFormat> format_;
    std::vector<char> data_;
    std::recursive_mutex lock_;
    int lockCount_ = 0;
};

}  // namespace zo
