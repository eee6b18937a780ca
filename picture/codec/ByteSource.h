#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace zo::codec {

// Bytes a picture reader consumes: a named file, standard input or a block in
// memory. Only files and memory can move backwards.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Reads up to `size` bytes; returns how many were read (fewer at the end).
    virtual std::size_t Read(void* out, std::size_t size) = 0;
    // Moves to an absolute position; false when the source cannot seek or the
    // position lies beyond the end.
    virtual bool Seek(uint64_t position) = 0;
    virtual bool seekable() const = 0;
    // Total size in bytes when known.
    virtual std::optional<uint64_t> size() const = 0;
    uint64_t position() const { return position_; }

    // Reads exactly `size` bytes or fails.
    [[nodiscard]] bool ReadExact(void* out, std::size_t size) { return Read(out, size) == size; }
    // Skips `count` bytes forward by reading them; works on any source.
    [[nodiscard]] bool Skip(uint64_t count);

protected:
    uint64_t position_ = 0;
};

// Opens a named file, or standard input when `name` is "-" or starts with
// "-." ("-.bmp" reads a BMP from standard input). Null when it cannot open.
std::unique_ptr<ByteSource> OpenByteSource(const std::string& name);

// A source over bytes that outlive it.
std::unique_ptr<ByteSource> MemoryByteSource(std::span<const uint8_t> bytes);

// Whether `name` stands for standard input or output.
bool IsStandardStream(const std::string& name);

}  // namespace zo::codec
