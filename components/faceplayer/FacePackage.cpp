#include "components/faceplayer/FacePackage.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "picture/PictureRoutines.h"
#include "picture/codec/MagickFile.h"
#include "platform/shell/Folders.h"

namespace zo {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntryHeaderSize = 16;
constexpr uint32_t kEncodingMask = 0xF0000000u;
constexpr uint32_t kEncodingJpeg = 0x10000000u;
constexpr uint32_t kJpegAlphaMask = 0x0F000000u;
// Raw pictures larger than this many pixels are refused before any allocation.
constexpr int64_t kMaxPixels = 4096 * 4096;

uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string Tag(const uint8_t* p) {
    std::string tag;
    for (int i = 0; i < 4 && p[i] != 0; ++i) {
        tag.push_back(static_cast<char>(std::tolower(p[i])));
    }
    return tag;
}

bool SameTag(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Decodes JPEG bytes through a private temporary file, which is removed again.
bool DecodeJpeg(const uint8_t* data, std::size_t size, codec::RgbaImage* image) {
    std::string path = SystemTempFolder() + "/ZoFacePlayerXXXXXX.jpg";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    std::vector<codec::RgbaImage> frames;
    // Named as JPEG so that ImageMagick never picks another decoder from the
    // bytes: a package's data reaches no decoder but the JPEG one.
    const bool read = written && codec::MagickRead("jpeg:" + path, &frames) && !frames.empty();
    std::remove(path.c_str());
    if (!read) {
        return false;
    }
    *image = std::move(frames.front());
    return true;
}

}  // namespace

std::optional<FacePackage> FacePackage::Open(const std::string& path, std::string* reason) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        *reason = "cannot be opened";
        return std::nullopt;
    }
    const std::streamoff length = file.tellg();
    if (length < 0 || static_cast<uint64_t>(length) > kMaxFileSize) {
        *reason = "too large";
        return std::nullopt;
    }
    FacePackage package;
    package.bytes_.resize(static_cast<std::size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(package.bytes_.data()), length)) {
        *reason = "cannot be read";
        return std::nullopt;
    }
    const std::vector<uint8_t>& b = package.bytes_;
    if (b.size() < kHeaderSize || b[3] != 0) {
        *reason = "not a package";
        return std::nullopt;
    }
    package.type_ = Tag(b.data());
    const uint32_t count = ReadU32(b.data() + 4);
    std::size_t at = kHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        if (b.size() - at < kEntryHeaderSize) {
            *reason = "cut short";
            return std::nullopt;
        }
        Entry entry;
        entry.tag = Tag(b.data() + at);
        entry.flags = ReadU32(b.data() + at + 4);
        entry.size = ReadU32(b.data() + at + 8);
        entry.offset = at + kEntryHeaderSize;
        if (b.size() - entry.offset < entry.size) {
            *reason = "an entry runs past the end";
            return std::nullopt;
        }
        at = entry.offset + entry.size;
        // A JPEG picture with alpha carries its alpha in an uncounted entry right after it.
        if ((entry.flags & kEncodingMask) == kEncodingJpeg && (entry.flags & kJpegAlphaMask) != 0) {
            if (b.size() - at < kEntryHeaderSize) {
                *reason = "alpha entry missing";
                return std::nullopt;
            }
            const std::size_t size = ReadU32(b.data() + at + 8);
            if (Tag(b.data() + at) != entry.tag || b.size() - at - kEntryHeaderSize < size) {
                *reason = "alpha entry broken";
                return std::nullopt;
            }
            entry.alphaFollows = true;
            at += kEntryHeaderSize + size;
        }
        package.entries_.push_back(entry);
    }
    return package;
}

const FacePackage::Entry* FacePackage::Find(std::string_view tag) const {
    for (const Entry& entry : entries_) {
        if (SameTag(entry.tag, tag)) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<uint8_t> FacePackage::Data(const Entry& entry) const {
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(entry.offset),
            bytes_.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.size)};
}

bool FacePackage::ReadPicture(const Entry& entry, ImageContext* picture) const {
    const uint8_t* data = bytes_.data() + entry.offset;
    if ((entry.flags & kEncodingMask) == 0) {
        if (entry.size < 12) {
            return false;
        }
        const int32_t width = static_cast<int32_t>(ReadU32(data));
        const int32_t height = static_cast<int32_t>(ReadU32(data + 4));
        const int32_t format = static_cast<int32_t>(ReadU32(data + 8));
        if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels ||
            (format != kFormatBgra32 && format != kFormatBgr24)) {
            return false;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(PictureBytesPerPixel(format));
        if (entry.size - 12 != rowBytes * static_cast<std::size_t>(height)) {
            return false;
        }
        ImageContext result{};
        if (!pictureCreate(&result, width, height, format)) {
            return false;
        }
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(result.pixels + static_cast<std::ptrdiff_t>(y) * result.stride,
                        data + 12 + static_cast<std::size_t>(y) * rowBytes, rowBytes);
        }
        pictureFree(picture);
        *picture = result;
        return true;
    }
    if ((entry.flags & kEncodingMask) != kEncodingJpeg) {
        return false;
    }
    codec::RgbaImage colour;
    if (!DecodeJpeg(data, entry.size, &colour)) {
        return false;
    }
    codec::RgbaImage alpha;
    if (entry.alphaFollows) {
        const std::size_t at = entry.offset + entry.size;
        const std::size_t size = ReadU32(bytes_.data() + at + 8);
        if (!DecodeJpeg(bytes_.data() + at + kEntryHeaderSize, size, &alpha) ||
            alpha.width != colour.width || alpha.height != colour.height) {
            return false;
        }
    }
    const int32_t format = entry.alphaFollows ? kFormatBgra32 : kFormatBgr24;
    ImageContext result{};
    if (!pictureCreate(&result, colour.width, colour.height, format)) {
        return false;
    }
    for (int y = 0; y < colour.height; ++y) {
        uint8_t* out = result.pixels + static_cast<std::ptrdiff_t>(y) * result.stride;
        for (int x = 0; x < colour.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * colour.width + x) * 4;
            out[0] = colour.rgba[i + 2];
            out[1] = colour.rgba[i + 1];
            out[2] = colour.rgba[i];
            if (entry.alphaFollows) {
                // The alpha picture is grey: its blue channel is the alpha.
                out[3] = alpha.rgba[i + 2];
            }
            out += result.bytesPerPixel;
        }
    }
    pictureFree(picture);
    *picture = result;
    return true;
}

}  // namespace zo
