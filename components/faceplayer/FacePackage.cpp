/*
 * Reads a package file whole into memory and lists its entries. Open checks the header, then
 * checks each entry's header and size against the bytes left. It folds a JPEG picture's alpha
 * entry into the picture's own entry. Find, Data and ReadPicture then work from the recorded
 * offsets into bytes_ without touching the file again. ReadPicture turns raw or JPEG data into an
 * ImageContext and replaces what the target held only on success.
 */
#include "components/faceplayer/FacePackage.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "components/package/PackageFormat.h"
#include "picture/PictureRoutines.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/NoCase.h"

namespace zo {

namespace {

// Raw pictures larger than this many pixels are refused before any allocation.
constexpr int64_t kMaxPixels = 4096 * 4096;

// Tags and types as this reader keeps them: lower case.
std::string Tag(const uint8_t* p) {
    // Lower-casing here lets the type and tags later compare byte by byte or without regard to
    // case.
    std::string tag = UnpackTag(reinterpret_cast<const char*>(p));
    std::transform(tag.begin(), tag.end(), tag.begin(), AsciiLower);
    return tag;
}

}  // namespace

std::optional<FacePackage> FacePackage::Open(const std::string& path, std::string* reason) {
    // Opening at the end (ate) makes tellg give the file's length before seeking back to read.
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
    // The header must be at least kPackageHeaderSize bytes with byte 3 zero; the entry count is
    // the little-endian 32-bit word at offset 4.
    if (b.size() < kPackageHeaderSize || b[3] != 0) {
        *reason = "not a package";
        return std::nullopt;
    }
    package.type_ = Tag(b.data());
    const uint32_t count = GetLe32(b.data() + 4);
    std::size_t at = kPackageHeaderSize;
    for (uint32_t i = 0; i < count; ++i) {
        // The code subtracts the position from the size rather than adding a size to the position.
        // The position never passes b.size(), so the subtraction cannot wrap, and no size field,
        // however large, can overflow the test. A count larger than the entries present ends here
        // as "cut short".
        if (b.size() - at < kPackageEntryHeaderSize) {
            *reason = "cut short";
            return std::nullopt;
        }
        Entry entry;
        entry.tag = Tag(b.data() + at);
        entry.flags = GetLe32(b.data() + at + 4);
        entry.size = GetLe32(b.data() + at + 8);
        entry.offset = at + kPackageEntryHeaderSize;
        if (b.size() - entry.offset < entry.size) {
            *reason = "an entry runs past the end";
            return std::nullopt;
        }
        at = entry.offset + entry.size;
        // A JPEG picture with alpha carries its alpha in an uncounted entry right after it.
        if (IsJpegWithAlpha(entry.flags)) {
            if (b.size() - at < kPackageEntryHeaderSize) {
                *reason = "alpha entry missing";
                return std::nullopt;
            }
            const std::size_t size = GetLe32(b.data() + at + 8);
            if (Tag(b.data() + at) != entry.tag || b.size() - at - kPackageEntryHeaderSize < size) {
                *reason = "alpha entry broken";
                return std::nullopt;
            }
            entry.alphaFollows = true;
            at += kPackageEntryHeaderSize + size;
        }
        package.entries_.push_back(entry);
    }
    return package;
}

// Linear search; with duplicate tags only the first is ever found.
const FacePackage::Entry* FacePackage::Find(std::string_view tag) const {
    for (const Entry& entry : entries_) {
        if (EqualsNoCase(entry.tag, tag)) {
            return &entry;
        }
    }
    return nullptr;
}

std::vector<uint8_t> FacePackage::Data(const Entry& entry) const {
    // Returns a copy of the entry's bytes; Open has already checked the range against the file.
    return {bytes_.begin() + static_cast<std::ptrdiff_t>(entry.offset),
            bytes_.begin() + static_cast<std::ptrdiff_t>(entry.offset + entry.size)};
}

bool FacePackage::ReadPicture(const Entry& entry, ImageContext* picture) const {
    const uint8_t* data = bytes_.data() + entry.offset;
    // Raw layout: width, height and format as little-endian 32-bit words at offsets 0, 4 and 8,
    // then rows packed without padding. The data size must equal exactly one row's bytes times
    // height.
    if (PictureEncoding(entry.flags) == kPictureRaw) {
        if (entry.size < kRawPictureHeaderSize) {
            return false;
        }
        const int32_t width = static_cast<int32_t>(GetLe32(data));
        const int32_t height = static_cast<int32_t>(GetLe32(data + 4));
        const int32_t format = static_cast<int32_t>(GetLe32(data + 8));
        // Width times height is computed in 64 bits, so large sizes cannot wrap before the
        // 4096×4096 pixel limit is applied.
        if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels ||
            (format != kFormatBgra32 && format != kFormatBgr24)) {
            return false;
        }
        const std::size_t rowBytes = static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(PictureBytesPerPixel(format));
        if (entry.size - kRawPictureHeaderSize != rowBytes * static_cast<std::size_t>(height)) {
            return false;
        }
        ImageContext result{};
        if (!pictureCreate(&result, width, height, format)) {
            return false;
        }
        // Copied row by row because the created picture's stride may be wider than a packed row.
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(result.pixels + static_cast<std::ptrdiff_t>(y) * result.stride,
                        data + kRawPictureHeaderSize + static_cast<std::size_t>(y) * rowBytes,
                        rowBytes);
        }
        // The old picture is freed only after the new one is complete, so on any failure *picture
        // is left as it was.
        pictureFree(picture);
        *picture = result;
        return true;
    }
    if (PictureEncoding(entry.flags) != kPictureJpeg) {
        return false;
    }
    codec::RgbaImage colour;
    if (!DecodeJpegEntry(data, entry.size, entry.tag, &colour)) {
        return false;
    }
    codec::RgbaImage alpha;
    if (entry.alphaFollows) {
        // The alpha entry's header starts right after the colour data; Open checked that it and
        // its data lie inside the file.
        const std::size_t at = entry.offset + entry.size;
        const std::size_t size = GetLe32(bytes_.data() + at + 8);
        if (!DecodeJpegEntry(bytes_.data() + at + kPackageEntryHeaderSize, size, entry.tag,
                             &alpha) ||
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
            // Decoded images are four bytes per pixel in RGBA order and are written out as BGR(A),
            // e.g. rgba 10, 20, 30 becomes 30, 20, 10.
            const std::size_t i = (static_cast<std::size_t>(y) * colour.width + x) * 4;
            out[0] = colour.rgba[i + 2];
            out[1] = colour.rgba[i + 1];
            out[2] = colour.rgba[i];
            if (entry.alphaFollows) {
                // The alpha picture is grey: its blue channel is the alpha.
                out[3] = alpha.rgba[i + 2];
            }
            // Steps 3 or 4 bytes depending on whether the format has alpha.
            out += result.bytesPerPixel;
        }
    }
    pictureFree(picture);
    *picture = result;
    return true;
}

}  // namespace zo
