/*
 * Packs and unpacks the four-byte tags of the package container, builds and parses the 16-byte
 * entry headers and decodes JPEG picture entries from memory. The header functions work only on
 * tags and bytes handed to them; none checks a size against a file, so callers must do that first.
 */
#include "components/package/PackageFormat.h"

#include <algorithm>
#include <cstring>

#include "picture/codec/MagickFile.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/NoCase.h"
#include "platform/trace/Trace.h"

namespace zo {

// A longer text is refused before the memset, so `out` keeps whatever it held; the test relies on
// that.
bool PackTag(std::string_view text, char out[4]) {
    if (text.size() > 4) {
        return false;
    }
    std::memset(out, 0, 4);
    std::memcpy(out, text.data(), text.size());
    return true;
}

std::string UnpackTag(const char tag[4]) {
    // Reads up to the first NUL or all four bytes when there is none, so "xxxx" gives all four
    // characters and "a\0b\0" gives just "a".
    return std::string(tag, std::find(tag, tag + 4, '\0'));
}

bool SameTag(const char tag[4], std::string_view text) {
    return EqualsNoCase(UnpackTag(tag), text);
}

PackageEntryHeader PackageEntryHeader::Make(std::string_view tag, std::uint32_t flags,
                                            std::uint32_t size) {
    PackageEntryHeader header;
    // Cutting to four characters first means PackTag cannot refuse here; "toolong" becomes "tool".
    // `reserved` stays 0, as written files require.
    PackTag(tag.substr(0, 4), header.tag);
    header.flags = flags;
    header.size = size;
    return header;
}

// The caller must supply 16 readable bytes; nothing here checks the length.
PackageEntryHeader PackageEntryHeader::Parse(const std::uint8_t* bytes) {
    PackageEntryHeader header;
    std::memcpy(header.tag, bytes, 4);
    header.flags = GetLe32(bytes + 4);
    header.size = GetLe32(bytes + 8);
    header.reserved = GetLe32(bytes + 12);
    return header;
}

std::string PackageEntryHeader::Tag() const {
    return UnpackTag(tag);
}

bool PackageEntryHeader::TagIs(std::string_view text) const {
    return SameTag(tag, text);
}

bool DecodeJpegEntry(const std::uint8_t* data, std::size_t size, std::string_view tag,
                     codec::RgbaImage* image) {
    // This text names the entry in the codec's error message; the test looks for `package entry
    // "thm"` on the error stream.
    const std::string what = "package entry \"" + std::string(tag) + "\"";
    if (!codec::MagickReadJpeg(data, size, what, image)) {
        Trace("package: the JPEG picture of entry " + std::string(tag) + " cannot be read");
        return false;
    }
    return true;
}

}  // namespace zo
