#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/package/PackageFormat.h"
#include "picture/ImageContext.h"

namespace zo {

// The reader and writer of package files, one entry at a time; the format
// itself is described in components/package/PackageFormat.h.
class PackageFile {
public:
    PackageFile() = default;
    ~PackageFile();  // closes, as Close() does
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // Opens a package for reading and reads its header. Other writers of our
    // own are kept out while it is open (a shared lock). False when the file
    // cannot be opened or is shorter than a header.
    [[nodiscard]] bool OpenRead(const std::string& path);
    // Creates (or truncates) a package of the type and writes its header with
    // a count of 0. The file is locked against our other readers and writers.
    [[nodiscard]] bool Create(const std::string& path, std::string_view type);

    // Reading, in file order. A read past the end of the file fails and
    // moves nothing forward that a later call could misread.
    [[nodiscard]] bool ReadEntryHeader(PackageEntryHeader* header);
    [[nodiscard]] bool ReadEntryData(const PackageEntryHeader& header, std::vector<uint8_t>* data);
    [[nodiscard]] bool SkipEntry(const PackageEntryHeader& header);
    // Skips an entry and, for a JPEG picture with alpha, the alpha entry that
    // follows it, so that one call passes one counted entry.
    [[nodiscard]] bool SkipCountedEntry(const PackageEntryHeader& header);
    // After an entry's data was read or skipped: skips the alpha entry that
    // follows a JPEG picture with alpha, and does nothing for any other entry.
    [[nodiscard]] bool SkipAlphaCompanion(const PackageEntryHeader& header);
    // Reads at most `count` bytes from the start of the entry's data and skips
    // the rest of it.
    [[nodiscard]] bool ReadEntryPrefix(const PackageEntryHeader& header, std::size_t count,
                                       std::vector<uint8_t>* data);

    // Writes an entry: its header and, when size and data are both non-zero,
    // size bytes of data. The entry is counted unless told otherwise and stays
    // open for FinishEntry.
    [[nodiscard]] bool WriteEntry(const PackageEntryHeader& header, const void* data,
                                  bool counted = true);
    // Appends bytes to the open entry.
    [[nodiscard]] bool WriteEntryData(const void* data, std::size_t size);
    // Sets the open entry's size to what was written since its header.
    [[nodiscard]] bool FinishEntry();

    // Reads a picture entry whose header was just read into `picture` (any
    // picture there is freed first; on failure it is left empty). A JPEG with
    // alpha also reads its alpha entry and comes back in format 0; the
    // header's flags keep only the kind, and the JPEG quality goes to
    // `quality` when asked for.
    [[nodiscard]] bool ReadPicture(PackageEntryHeader* header, ImageContext* picture,
                                   int* quality = nullptr);
    // Writes a picture entry, raw or as JPEG at quality 1-100. A format 0
    // picture as JPEG becomes the colour entry followed by its alpha entry,
    // counted once. Nothing is written (with success) for a picture without
    // pixels; a kind of 65,536 or more fails.
    [[nodiscard]] bool WritePicture(std::string_view tag, const ImageContext* picture,
                                    uint32_t kind, bool jpeg, int quality);

    // When writing: stores the final count in the header and cuts the file
    // after the last entry, then flushes it to disk. Closes the file either
    // way; false when any of that failed.
    bool Close();

    bool is_open() const { return fd_ >= 0; }
    // The type tag as text, and whether it is one of the given types.
    std::string Type() const;
    bool TypeIs(std::string_view type) const;
    uint32_t count() const { return count_; }

private:
    bool ReadExact(void* buffer, std::size_t size);
    bool WriteExact(const void* data, std::size_t size);
    bool ReadJpeg(const PackageEntryHeader& header, ImageContext* picture);
    bool WriteJpegEntry(const PackageEntryHeader& header, const ImageContext& picture, int quality,
                        bool counted = true);
    uint64_t Remaining() const { return fileSize_ > position_ ? fileSize_ - position_ : 0; }

    int fd_ = -1;
    bool writing_ = false;
    char type_[4] = {};
    uint32_t count_ = 0;
    uint64_t fileSize_ = 0;  // when reading
    uint64_t position_ = 0;
    bool entryOpen_ = false;
    uint64_t entryStart_ = 0;  // data start of the open entry
    PackageEntryHeader entry_;
};

}  // namespace zo
