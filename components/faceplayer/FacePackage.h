#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picture/ImageContext.h"

namespace zo {

// A package file (faces ".vxm", scripts ".vxs") as the control reads it: the
// whole file in memory, its entries listed and checked against the file's
// size, pictures decoded on request. Reading never trusts a size field: an
// entry that runs past the end of the file makes the package unreadable.
class FacePackage {
public:
    struct Entry {
        std::string tag;  // up to three letters
        uint32_t flags = 0;
        std::size_t offset = 0;  // of the data in the file
        std::size_t size = 0;
        bool alphaFollows = false;  // a JPEG picture whose alpha is the next entry
    };

    // Files above this size are not packages the control takes.
    static constexpr std::size_t kMaxFileSize = 64u << 20;

    // Reads and lists a package; nothing, with the reason, when the file is
    // missing, too large, not a package, or cut short.
    static std::optional<FacePackage> Open(const std::string& path, std::string* reason);

    // The type tag ("xm0", "xs0", ...), lower case.
    const std::string& Type() const { return type_; }
    const std::vector<Entry>& Entries() const { return entries_; }

    // The first entry with that tag (compared without regard to case); alpha
    // entries that belong to a picture are not listed on their own.
    const Entry* Find(std::string_view tag) const;
    std::vector<uint8_t> Data(const Entry& entry) const;

    // Decodes a picture entry into `picture` (format 0 when the picture has
    // alpha, else its own format for raw pictures and format 1 for JPEG ones).
    // False when the entry is not a readable picture.
    bool ReadPicture(const Entry& entry, ImageContext* picture) const;

private:
    std::string type_;
    std::vector<uint8_t> bytes_;
    std::vector<Entry> entries_;
};

}  // namespace zo
