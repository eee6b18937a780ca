/*
 * Provides the two kinds of ByteSource, one over a C stdio file and one over a span of memory,
 * plus the shared Skip and the factory functions. OpenByteSource picks standard input for names
 * that IsStandardStream accepts and otherwise opens the file itself. Both Read implementations
 * advance position_ by the bytes actually delivered. A file source can seek only when it owns its
 * file and was able to measure that file's size.
 */
#include "picture/codec/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace zo::codec {
namespace {

class FileSource final : public ByteSource {
public:
    // The size is measured only for an owned file. Standard input stays unknown and so cannot
    // seek. After measuring, rewind puts reading back at byte 0.
    FileSource(std::FILE* file, bool owned) : file_(file), owned_(owned) {
        if (owned_ && std::fseek(file_, 0, SEEK_END) == 0) {
            const long end = std::ftell(file_);
            if (end >= 0) {
                size_ = static_cast<uint64_t>(end);
            }
            std::rewind(file_);
        }
    }
    // Standard input is borrowed and is left open.
    ~FileSource() override {
        if (owned_) {
            std::fclose(file_);
        }
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t Read(void* out, std::size_t size) override {
        const std::size_t n = std::fread(out, 1, size, file_);
        position_ += n;
        return n;
    }
    // Position may equal the size, which leaves the source at its end.
    bool Seek(uint64_t position) override {
        if (!owned_ || !size_ || position > *size_ ||
            std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) {
            return false;
        }
        position_ = position;
        return true;
    }
    bool seekable() const override { return owned_ && size_.has_value(); }
    std::optional<uint64_t> size() const override { return size_; }

private:
    std::FILE* file_;
    bool owned_;
    std::optional<uint64_t> size_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Read(void* out, std::size_t size) override {
        // Seek keeps position_ no greater than the size and Read adds only what it copied, so this
        // subtraction cannot wrap.
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(size, bytes_.size() - position_));
        // A zero-length read touches neither buffer.
        if (n > 0) {
            std::memcpy(out, bytes_.data() + position_, n);
        }
        position_ += n;
        return n;
    }
    bool Seek(uint64_t position) override {
        if (position > bytes_.size()) {
            return false;
        }
        position_ = position;
        return true;
    }
    bool seekable() const override { return true; }
    std::optional<uint64_t> size() const override { return bytes_.size(); }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace

// Reads in 4096-byte pieces: a count of 10000 takes 4096, 4096 and then 1808. It fails on the
// first short read, with position_ already advanced by whatever was read.
bool ByteSource::Skip(uint64_t count) {
    uint8_t buffer[4096];
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, sizeof buffer));
        if (Read(buffer, n) != n) {
            return false;
        }
        count -= n;
    }
    return true;
}

bool IsStandardStream(const std::string& name) {
    // rfind starting at 0 matches only a prefix, so "-.gif" counts but "a-.gif" does not.
    return name == "-" || name.rfind("-.", 0) == 0;
}

std::unique_ptr<ByteSource> OpenByteSource(const std::string& name) {
    if (IsStandardStream(name)) {
        // Not owned: never closed and never seekable.
        return std::make_unique<FileSource>(stdin, false);
    }
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    return std::make_unique<FileSource>(file, true);
}

std::unique_ptr<ByteSource> MemoryByteSource(std::span<const uint8_t> bytes) {
    return std::make_unique<MemorySource>(bytes);
}

}  // namespace zo::codec
