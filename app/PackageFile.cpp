/*
 * Reads and writes package files: a header holding a four-character type and a 32-bit entry count,
 * then entries, each led by a PackageEntryHeader with a tag, flags and size. A PackageFile is open
 * either for reading or for writing. Reads track position_ and refuse any size beyond Remaining(),
 * while writes append and Close rewrites the header with the final count. Pictures are stored raw
 * or as JPEG; a picture with alpha becomes two JPEG entries with the same tag, the second
 * uncounted, and ReadPicture, SkipAlphaCompanion and WritePicture all depend on that pairing. JPEG
 * entries are first written with size 0 and patched by FinishEntry once their data is out.
 */
#include "app/PackageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/PictureFiles.h"
#include "app/TempJpegFile.h"
#include "picture/Picture.h"
#include "picture/PictureRoutines.h"
#include "picture/codec/MagickFile.h"
#include "platform/trace/Trace.h"

namespace zo {

// Headers and picture dimensions are stored in the machine's byte order.
static_assert(std::endian::native == std::endian::little);

namespace {

// Pictures beyond this many bytes are refused before anything is allocated;
// the picture routines keep sizes in 32-bit integers.
constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 30;

// Opening at the end lets tellg give the file size; the whole file is then read from the start in
// one call, and any stream failure returns false.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0))
        return false;
    bytes->resize(std::size_t(size));
    return bool(in.read(reinterpret_cast<char*>(bytes->data()), size));
}

}  // namespace

// Closing in the destructor also completes a package open for writing, including its header and
// count.
PackageFile::~PackageFile() {
    Close();
}

bool PackageFile::OpenRead(const std::string& path) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // The lock is shared and non-blocking, so opening fails at once while Create holds the file
    // exclusively. Only regular files are accepted.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Trace("PackageFile: cannot open " + path + " for reading");
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writing_ = false;
    // The file size is taken once, at open, and bounds every later read.
    fileSize_ = uint64_t(info.st_size);
    position_ = 0;
    uint8_t header[kPackageHeaderSize];
    // Reading the header moves position_ past it, onto the first entry header.
    if (!ReadExact(header, sizeof header)) {
        Trace("PackageFile: " + path + " is too short for a package");
        Close();
        return false;
    }
    // The type and count are copied raw, in the little-endian order the static_assert requires.
    std::memcpy(type_, header, 4);
    std::memcpy(&count_, header + 4, 4);
    return true;
}

bool PackageFile::Create(const std::string& path, std::string_view type) {
    Close();
    char packed[4];
    // A type that PackTag refuses is rejected before any file is opened.
    if (!PackTag(type, packed))
        return false;
    // The file is opened without O_TRUNC and emptied only after the exclusive lock is taken, so a
    // package held by another PackageFile is not cut short.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        Trace("PackageFile: cannot create " + path);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0) {
        Trace("PackageFile: " + path + " is in use");
        ::close(fd);
        return false;
    }
    fd_ = fd;
    writing_ = true;
    std::memcpy(type_, packed, 4);
    count_ = 0;
    position_ = 0;
    entryOpen_ = false;
    // The header goes out with a count of 0; Close writes the real count over it.
    uint8_t header[kPackageHeaderSize] = {};
    std::memcpy(header, type_, 4);
    if (!WriteExact(header, sizeof header)) {
        Close();
        return false;
    }
    return true;
}

bool PackageFile::Close() {
    // Returns false when nothing is open.
    if (fd_ < 0)
        return false;
    bool ok = true;
    if (writing_) {
        uint8_t header[kPackageHeaderSize];
        std::memcpy(header, type_, 4);
        std::memcpy(header + 4, &count_, 4);
        // pwrite rewrites the header at offset 0 without moving the file offset. The file is then
        // cut to position_ and flushed before it is closed.
        ok = pwrite(fd_, header, sizeof header, 0) == ssize_t(sizeof header) &&
             ftruncate(fd_, off_t(position_)) == 0 && fsync(fd_) == 0;
        if (!ok)
            Trace("PackageFile: cannot complete the package");
    }
    // The result of close is combined with the header result. The object is reset either way, so a
    // failed Close leaves nothing to retry.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    writing_ = false;
    entryOpen_ = false;
    return ok;
}

std::string PackageFile::Type() const {
    return UnpackTag(type_);
}

bool PackageFile::TypeIs(std::string_view type) const {
    return SameTag(type_, type);
}

bool PackageFile::ReadExact(void* buffer, std::size_t size) {
    // A size beyond Remaining() is refused before anything is read. A read interrupted by a signal
    // is retried; end of file or an error returns false, with position_ counting only the bytes
    // already read.
    if (fd_ < 0 || writing_ || size > Remaining())
        return false;
    auto* at = static_cast<uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd_, at + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += std::size_t(got);
        position_ += uint64_t(got);
    }
    return true;
}

// Retries interrupted writes in the same way. position_ grows with every byte written and later
// marks where Close cuts the file.
bool PackageFile::WriteExact(const void* data, std::size_t size) {
    if (fd_ < 0 || !writing_)
        return false;
    const auto* at = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd_, at + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
        position_ += uint64_t(put);
    }
    return true;
}

bool PackageFile::ReadEntryHeader(PackageEntryHeader* header) {
    // The header struct is read byte for byte, so its layout in memory is its layout in the file.
    return ReadExact(header, sizeof *header);
}

bool PackageFile::ReadEntryData(const PackageEntryHeader& header, std::vector<uint8_t>* data) {
    // The size is checked against the file before the buffer is made.
    if (header.size > Remaining())
        return false;
    data->resize(header.size);
    return ReadExact(data->data(), header.size);
}

bool PackageFile::SkipEntry(const PackageEntryHeader& header) {
    if (fd_ < 0 || writing_ || header.size > Remaining())
        return false;
    // Moves forward with lseek instead of reading, and position_ follows the same distance.
    if (lseek(fd_, off_t(header.size), SEEK_CUR) < 0)
        return false;
    position_ += header.size;
    return true;
}

// Skips a counted entry and, when its flags announce alpha, the uncounted alpha entry that follows
// it.
bool PackageFile::SkipCountedEntry(const PackageEntryHeader& header) {
    return SkipEntry(header) && SkipAlphaCompanion(header);
}

bool PackageFile::SkipAlphaCompanion(const PackageEntryHeader& header) {
    if (!IsJpegWithAlpha(header.flags))
        return true;
    PackageEntryHeader alpha;
    return ReadEntryHeader(&alpha) && SkipEntry(alpha);
}

bool PackageFile::ReadEntryPrefix(const PackageEntryHeader& header, std::size_t count,
                                  std::vector<uint8_t>* data) {
    if (header.size > Remaining())
        return false;
    // Reads at most count bytes and skips the rest under a made-up header: a 100-byte entry with
    // count 30 reads 30 bytes and skips 70.
    const uint32_t take = uint32_t(std::min<uint64_t>(count, header.size));
    data->resize(take);
    return ReadExact(data->data(), take) &&
           SkipEntry(PackageEntryHeader::Make(header.Tag(), header.flags, header.size - take));
}

bool PackageFile::WriteEntry(const PackageEntryHeader& header, const void* data, bool counted) {
    PackageEntryHeader stored = header;
    // The reserved field is stored as 0 whatever the caller passed.
    stored.reserved = 0;
    if (!WriteExact(&stored, sizeof stored))
        return false;
    entryOpen_ = true;
    // entryStart_ points just past the header. FinishEntry measures the data from there and
    // patches the header just before it.
    entryStart_ = position_;
    entry_ = stored;
    // With null data only the header is written, and the caller supplies the data through
    // WriteEntryData.
    if (stored.size != 0 && data != nullptr && !WriteExact(data, stored.size))
        return false;
    // Uncounted entries, such as an alpha companion, leave count_ as it is.
    if (counted)
        ++count_;
    return true;
}

bool PackageFile::WriteEntryData(const void* data, std::size_t size) {
    return entryOpen_ && WriteExact(data, size);
}

bool PackageFile::FinishEntry() {
    // The size covers everything written since the last WriteEntry; more than UINT32_MAX does not
    // fit the header and is refused.
    if (!entryOpen_ || fd_ < 0 || position_ - entryStart_ > UINT32_MAX)
        return false;
    entry_.size = uint32_t(position_ - entryStart_);
    // The header is patched in place with pwrite, leaving the write position at the end of the
    // data.
    return pwrite(fd_, &entry_, sizeof entry_, off_t(entryStart_ - sizeof entry_)) ==
           ssize_t(sizeof entry_);
}

// Reads the whole entry, decodes it as JPEG and hands it back as a BGR24 picture.
bool PackageFile::ReadJpeg(const PackageEntryHeader& header, ImageContext* picture) {
    std::vector<uint8_t> bytes;
    if (!ReadEntryData(header, &bytes))
        return false;
    codec::RgbaImage decoded;
    Picture result;
    if (!DecodeJpegEntry(bytes.data(), bytes.size(), header.Tag(), &decoded) ||
        !RgbaToPicture(decoded, kFormatBgr24, &result)) {
        return false;
    }
    *picture = *result.get();
    *result.get() = ImageContext{};  // ownership moves to the caller's record
    return true;
}

bool PackageFile::ReadPicture(PackageEntryHeader* header, ImageContext* picture, int* quality) {
    if (picture == nullptr)
        return false;
    // Whatever pixels the caller's record held are freed first, so on failure it is left empty.
    pictureFree(picture);
    Picture result;
    const uint32_t flags = header->flags;
    if (PictureEncoding(flags) == kPictureRaw) {
        int32_t dims[3];
        // A raw picture begins with three 32-bit integers: width, height and format.
        if (header->size < kRawPictureHeaderSize || !ReadExact(dims, sizeof dims)) {
            return false;
        }
        const int32_t width = dims[0], height = dims[1], format = dims[2];
        const uint64_t pixelBytes = uint64_t(header->size) - kRawPictureHeaderSize;
        // The pixel bytes must equal width times height times bytes per pixel exactly; for
        // example, 10x10 at 3 bytes per pixel needs exactly 300. The product is taken in 64 bits
        // so it cannot overflow, and it must also fit under kMaxPictureBytes and within the file.
        if (width <= 0 || height <= 0 || !IsPictureFormat(format) ||
            uint64_t(width) * uint64_t(height) * uint64_t(PictureBytesPerPixel(format)) !=
                pixelBytes ||
            pixelBytes > kMaxPictureBytes || pixelBytes > Remaining()) {
            Trace("PackageFile: picture entry " + header->Tag() + " does not hold its pixels");
            return false;
        }
        if (!result.Create(width, height, format))
            return false;
        const std::size_t row = std::size_t(width) * std::size_t(PictureBytesPerPixel(format));
        // Rows are read one at a time into Row(y), because the picture's rows may lie farther
        // apart than width times bytes per pixel.
        for (int32_t y = 0; y < height; ++y) {
            if (!ReadExact(result.Row(y), row))
                return false;
        }
    } else if (PictureEncoding(flags) == kPictureJpeg) {
        if (!ReadJpeg(*header, result.get()))
            return false;
        if (IsJpegWithAlpha(flags)) {
            PackageEntryHeader alphaHeader;
            Picture alpha;
            // The alpha entry must come directly next, with the same tag, encoded as JPEG, and at
            // the colour picture's size.
            if (!ReadEntryHeader(&alphaHeader) || !SameTag(alphaHeader.tag, header->Tag()) ||
                PictureEncoding(alphaHeader.flags) != kPictureJpeg ||
                !ReadJpeg(alphaHeader, alpha.get()) || alpha.width() != result.width() ||
                alpha.height() != result.height() ||
                !pictureConvert(result.get(), kFormatBgra32, nullptr)) {
                Trace("PackageFile: picture entry " + header->Tag() + " lacks its alpha");
                return false;
            }
            // The first byte of each grey alpha pixel becomes that colour pixel's alpha.
            for (int32_t y = 0; y < result.height(); ++y) {
                uint8_t* out = result.Row(y);
                const uint8_t* in = alpha.Row(y);
                for (int32_t x = 0; x < result.width(); ++x)
                    out[4 * x + 3] = in[3 * x];
            }
        }
    } else {
        Trace("PackageFile: picture entry " + header->Tag() + " has an unknown encoding");
        return false;
    }
    if (quality != nullptr)
        *quality = int((flags >> 16) & 0xFF);
    // Only the kind bits are left in header->flags, which is what WritePicture accepts as a kind.
    // The pixels are then handed over to the caller as in ReadJpeg.
    header->flags = flags & kPictureKindMask;
    *picture = *result.get();
    *result.get() = ImageContext{};
    return true;
}

bool PackageFile::WriteJpegEntry(const PackageEntryHeader& header, const ImageContext& picture,
                                 int quality, bool counted) {
    // The picture is encoded through a temporary JPEG file that is read back whole, and an empty
    // encoding is refused. The entry header goes out with size 0 and FinishEntry fills in the real
    // size.
    TempJpegFile file;
    std::vector<uint8_t> bytes;
    if (!file.valid() || !WriteJpegFile(file.path(), picture, quality) ||
        !ReadWholeFile(file.path(), &bytes) || bytes.empty()) {
        Trace("PackageFile: cannot encode picture entry " + header.Tag());
        return false;
    }
    return WriteEntry(header, nullptr, counted) && WriteEntryData(bytes.data(), bytes.size()) &&
           FinishEntry();
}

bool PackageFile::WritePicture(std::string_view tag, const ImageContext* picture, uint32_t kind,
                               bool jpeg, int quality) {
    // A null or empty picture writes nothing and reports success, so the package simply lacks that
    // entry.
    if (picture == nullptr || !pictureHasPixels(picture))
        return true;
    if (kind > kPictureKindMask || tag.size() > 4)
        return false;
    uint8_t* pixels = PicturePixels(*picture);
    if (pixels == nullptr)
        return false;
    // source views the same pixels, marked as borrowed and with no locks held.
    ImageContext source = *picture;
    source.pixels = pixels;
    source.storage = kStorageBorrowed;
    source.lockCount = 0;

    if (!jpeg) {
        // Rows are stored without any stride padding: a width of 10 at 4 bytes per pixel stores 40
        // bytes per row. The total is computed in 64 bits and refused above UINT32_MAX.
        const uint64_t row = uint64_t(source.width) * uint64_t(source.bytesPerPixel);
        const uint64_t size = kRawPictureHeaderSize + row * uint64_t(source.height);
        if (size > UINT32_MAX)
            return false;
        const int32_t dims[3] = {source.width, source.height, source.format};
        if (!WriteEntry(PackageEntryHeader::Make(tag, kind, uint32_t(size)), nullptr) ||
            !WriteEntryData(dims, sizeof dims))
            return false;
        for (int32_t y = 0; y < source.height; ++y) {
            if (!WriteEntryData(source.pixels + std::ptrdiff_t(y) * source.stride, row))
                return false;
        }
        return true;
    }

    if (quality < 1 || quality > 100)
        return false;
    const uint32_t q = uint32_t(quality);
    // A picture in any format other than BGRA32 becomes a single counted JPEG entry.
    if (source.format != kFormatBgra32) {
        const uint32_t flags = kind | (((q & 0x0FF) | 0x1000) << 16);
        return WriteJpegEntry(PackageEntryHeader::Make(tag, flags, 0), source, quality);
    }
    // Colour and alpha go to two format 1 pictures; the alpha one is grey.
    Picture colour, alpha;
    if (!pictureConvert(&source, kFormatBgr24, colour.get()) ||
        !alpha.Create(source.width, source.height, kFormatBgr24))
        return false;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = source.pixels + std::ptrdiff_t(y) * source.stride;
        uint8_t* out = alpha.Row(y);
        for (int32_t x = 0; x < source.width; ++x)
            std::memset(out + 3 * x, in[4 * x + 3], 3);
    }
    // For kind 1 at quality 98, the colour flags work out to 1 | 98 << 16 | 0x11000000, the value
    // the conversion test reads back for "for".
    const uint32_t colourFlags = kind | (((q & 0xEFF) | 0x1100) << 16);
    const uint32_t alphaFlags = kind | (((q & 0x0FF) | 0x1000) << 16);
    // The colour entry is counted and the alpha entry follows it directly, uncounted: the order
    // that ReadPicture and SkipAlphaCompanion expect.
    return WriteJpegEntry(PackageEntryHeader::Make(tag, colourFlags, 0), *colour.get(), quality) &&
           WriteJpegEntry(PackageEntryHeader::Make(tag, alphaFlags, 0), *alpha.get(), quality,
                          false);
}

}  // namespace zo
