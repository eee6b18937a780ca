#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "picture/codec/RgbaImage.h"

namespace zo {

// Package files: faces (".vxm"), emotion scripts (".vxs") and picture packs
// (".pak") are a typed container of tagged entries. The application's
// reader and writer (app/PackageFile) and the face player's reader
// (components/faceplayer/FacePackage) both stand on what is defined here.
//
// All numbers are little-endian, without padding.
//   file header (8 bytes):   type tag (4 bytes), entry count (uint32)
//   each entry (16 + size):  tag (4 bytes), flags (uint32), size (uint32),
//                            reserved (uint32, written 0, never read), then
//                            size data bytes
// Tags are up to four ASCII letters, padded with NUL ("thm\0", "guid"); tags
// and types compare without regard to case.
//
// Picture entries carry their encoding in the top four bits of the flags:
//   0 raw:  width, height, format (int32 each), then the pixels, rows packed;
//           flags bits 0-15 are the kind.
//   1 JPEG: one JPEG file; bits 0-15 kind, 16-23 quality, 24-27 non-zero when
//           the picture had alpha. Such an entry is followed at once by a
//           second entry with the same tag holding the alpha as a grey JPEG;
//           that second entry is not counted in the file header.
//
// Packages are untrusted input: every size is checked against the file and
// the picture it claims to hold before anything is allocated or read.

constexpr std::size_t kPackageHeaderSize = 8;
constexpr std::size_t kPackageEntryHeaderSize = 16;
// Width, height and format before a raw picture's pixels.
constexpr std::uint32_t kRawPictureHeaderSize = 12;

// An entry header as stored.
struct PackageEntryHeader {
    char tag[4] = {};
    std::uint32_t flags = 0;
    std::uint32_t size = 0;
    std::uint32_t reserved = 0;

    // A header for an entry with the tag (up to four characters).
    static PackageEntryHeader Make(std::string_view tag, std::uint32_t flags, std::uint32_t size);
    // The header stored in the 16 bytes at `bytes`.
    static PackageEntryHeader Parse(const std::uint8_t* bytes);
    // The tag as text, without its NUL padding.
    std::string Tag() const;
    bool TagIs(std::string_view tag) const;
};
static_assert(sizeof(PackageEntryHeader) == kPackageEntryHeaderSize);

// Picture entries' flags.
constexpr std::uint32_t kPictureKindMask = 0xFFFF;
constexpr std::uint32_t kPictureRaw = 0;
constexpr std::uint32_t kPictureJpeg = 1;
constexpr std::uint32_t PictureEncoding(std::uint32_t flags) {
    return flags >> 28;
}
constexpr bool IsJpegWithAlpha(std::uint32_t flags) {
    return PictureEncoding(flags) == kPictureJpeg && ((flags >> 24) & 0xF) != 0;
}

// A tag or type of up to four characters into its stored form, NUL-padded;
// false (nothing written) for a longer text.
bool PackTag(std::string_view text, char out[4]);
// A stored tag or type as text, without its NUL padding.
std::string UnpackTag(const char tag[4]);
// Whether a stored tag is `text`, letter case aside.
bool SameTag(const char tag[4], std::string_view text);

// Decodes the JPEG file of a picture entry from memory; the bytes reach the
// JPEG decoder only. False, with the reason on the error stream and in the
// trace, when they are not a readable JPEG.
[[nodiscard]] bool DecodeJpegEntry(const std::uint8_t* data, std::size_t size, std::string_view tag,
                                   codec::RgbaImage* image);

}  // namespace zo
