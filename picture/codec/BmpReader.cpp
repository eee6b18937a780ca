/*
 * Decodes an uncompressed BMP into rows of red, green, blue and alpha. Open reads the 14-byte file
 * header, either a core or an info header, and the palette, checks depth and size, then moves the
 * source to the first pixel row. After that, ReadRow maps a picture row to its row in the file,
 * LoadRow brings that row into block_, and a per-pixel loop converts it. A seekable source is read
 * one row at a time in any order; a forward-only stream keeps one row if rows are top-down, or the
 * whole pixel block if they are bottom-up. The per-pixel methods only report a refusal.
 */
#include "picture/codec/BmpReader.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes/LittleEndian.h"
#include "platform/trace/Trace.h"

namespace zo::codec {
namespace {

// The width and height of an info header are signed, and a negative height marks top-down rows.
int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(GetLe32(p));
}

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kMaxHeaderSize = 1 << 16;

// Printing the reason and returning nullptr_t lets each failure in Open be a single return, since
// nullptr_t converts to an empty unique_ptr.
std::nullptr_t Fail(const char* format, const std::string& name) {
    std::fprintf(stderr, format, name.c_str());
    return nullptr;
}

// Five bits of a 16-bit pixel widened to eight, so that 31 becomes 255.
uint8_t Widen5(unsigned v) {
    // Repeating the top three bits in the low three spreads 0..31 over 0..255: 31 gives 248 | 7 =
    // 255, 16 gives 128 | 4 = 132, and 0 stays 0.
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}

}  // namespace

int64_t BmpRowBytes(int64_t width, int bitCount) {
    // Rounds the bits up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, which is 16 bytes.
    return (width * bitCount + 31) / 32 * 4;
}

std::unique_ptr<BmpPic> BmpPic::Open(std::unique_ptr<ByteSource> source, const std::string& name) {
    if (source == nullptr) {
        return Fail("%s: read header failed.\n", name);
    }
    uint8_t fileHeader[14];
    if (!source->ReadExact(fileHeader, sizeof fileHeader)) {
        return Fail("%s: read header failed.\n", name);
    }
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        return Fail("%s doesn't begin with 'BM'.\n", name);
    }
    // Bytes 10..13 of the file header give where the pixel rows start, counted from the start of
    // the file.
    const uint64_t pixelOffset = GetLe32(fileHeader + 10);

    uint8_t sizeField[4];
    if (!source->ReadExact(sizeField, 4)) {
        return Fail("%s: read header failed.\n", name);
    }
    const uint32_t headerSize = GetLe32(sizeField);
    std::unique_ptr<BmpPic> pic(new BmpPic);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t colorsUsed = 0;
    // Info headers store each palette entry as blue, green, red and a reserved byte; the core
    // header leaves out the reserved byte.
    int paletteEntryBytes = 4;
    if (headerSize == kCoreHeaderSize) {
        // The old core header: 16-bit sizes, three-byte palette entries.
        uint8_t core[8];
        if (!source->ReadExact(core, sizeof core)) {
            return Fail("%s: read header failed.\n", name);
        }
        width = GetLe16(core);
        height = GetLe16(core + 2);
        pic->bitCount_ = GetLe16(core + 6);
        paletteEntryBytes = 3;
    } else if (headerSize >= kInfoHeaderSize && headerSize <= kMaxHeaderSize) {
        uint8_t info[36];
        if (!source->ReadExact(info, sizeof info)) {
            return Fail("%s: read header failed.\n", name);
        }
        // The 36 bytes follow the size field: width at 0, height at 4, bit count at 10,
        // compression at 12 and colours used at 28.
        width = I32(info);
        height = I32(info + 4);
        pic->bitCount_ = GetLe16(info + 10);
        if (GetLe32(info + 12) != kCompressionRgb) {
            return Fail("%s is compressed; only BI_RGB supported.\n", name);
        }
        colorsUsed = GetLe32(info + 28);
        // The size field and the 36 bytes make up the 40 bytes of an info header, so the fields of
        // any longer header are skipped unread.
        if (!source->Skip(headerSize - kInfoHeaderSize)) {
            return Fail("%s: read header failed.\n", name);
        }
    } else {
        return Fail("%s: read header failed.\n", name);
    }
    // Flipping the sign keeps height positive for the size checks below.
    if (height < 0) {
        pic->topDown_ = true;
        height = -height;
    }
    switch (pic->bitCount_) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            break;
        default:
            std::fprintf(stderr, "%s has unsupported bit depth %d\n", name.c_str(), pic->bitCount_);
            return nullptr;
    }
    // Each side is at most 65536, so the 64-bit product cannot overflow before it is compared.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        width * height > kMaxPicturePixels) {
        std::fprintf(stderr, "%s has unsupported size %lldx%lld\n", name.c_str(),
                     static_cast<long long>(width), static_cast<long long>(height));
        return nullptr;
    }
    pic->width_ = static_cast<int>(width);
    pic->height_ = static_cast<int>(height);
    // The int casts hold because both sides were bounded just above.
    pic->rowBytes_ = static_cast<int>(BmpRowBytes(width, pic->bitCount_));

    // Entries the file does not supply stay opaque black, so an index past the palette reads as
    // black.
    for (auto& entry : pic->palette_) {
        entry = {0, 0, 0, 255};
    }
    if (pic->bitCount_ < 16) {
        // A palette holds as many entries as the header says it uses, never
        // more than the depth can index, and never reaches into the pixels.
        uint64_t entries = uint64_t{1} << pic->bitCount_;
        // A colorsUsed of zero means the full count for the depth; for example, 8 bits with
        // colorsUsed 2 reads two entries.
        if (colorsUsed > 0 && colorsUsed < entries) {
            entries = colorsUsed;
        }
        // The palette sits between the headers and pixelOffset, so an offset that points back into
        // the headers is refused.
        if (pixelOffset < source->position()) {
            return Fail("%s: read header failed.\n", name);
        }
        // A palette that would run past pixelOffset is cut to the whole entries that fit before
        // it.
        entries = std::min<uint64_t>(
            entries, (pixelOffset - source->position()) / static_cast<uint64_t>(paletteEntryBytes));
        for (uint64_t i = 0; i < entries; ++i) {
            uint8_t bgr[4];
            if (!source->ReadExact(bgr, static_cast<std::size_t>(paletteEntryBytes))) {
                return Fail("%s: read header failed.\n", name);
            }
            // The entry is stored blue first; the reserved byte is dropped and alpha is forced to
            // 255.
            pic->palette_[i] = {bgr[2], bgr[1], bgr[0], 255};
        }
    }

    // On to the pixels: absolutely in a file, forward on standard input.
    if (source->seekable()) {
        // Computed in 64 bits, the end of the last row must lie within the known size, and an
        // unknown size counts as zero, so any pixel data then fails.
        const uint64_t end = pixelOffset + static_cast<uint64_t>(pic->rowBytes_) *
                                               static_cast<uint64_t>(pic->height_);
        if (pixelOffset < source->position() || end > source->size().value_or(0)) {
            return Fail("%s: pixel data is missing or truncated.\n", name);
        }
        if (!source->Seek(pixelOffset)) {
            return Fail("%s: read header failed.\n", name);
        }
    } else if (pixelOffset < source->position() ||
               !source->Skip(pixelOffset - source->position())) {
        // A stream can only skip forward, so an offset behind the current position cannot be
        // reached.
        return Fail("%s: read header failed.\n", name);
    }
    // LoadRow on a seekable source seeks to any row counting from this offset.
    pic->pixelOffset_ = pixelOffset;
    if (!source->seekable() && !pic->topDown_) {
        // Bottom-up rows from a stream arrive last row first: take them all.
        pic->block_.resize(static_cast<std::size_t>(pic->rowBytes_) *
                           static_cast<std::size_t>(pic->height_));
        if (!source->ReadExact(pic->block_.data(), pic->block_.size())) {
            return Fail("%s: pixel data is missing or truncated.\n", name);
        }
        pic->wholeBlock_ = true;
    } else {
        // In every other case block_ holds a single row, which LoadRow refills on demand.
        pic->block_.resize(static_cast<std::size_t>(pic->rowBytes_));
    }
    pic->source_ = std::move(source);
    return pic;
}

bool BmpPic::LoadRow(int fileRow) {
    // The whole block is already in memory, and a row that was just loaded needs no second read.
    if (wholeBlock_ || fileRow == loadedRow_) {
        return true;
    }
    if (source_->seekable()) {
        // File row n starts n * rowBytes_ bytes past the first pixel row.
        if (!source_->Seek(pixelOffset_ +
                           static_cast<uint64_t>(fileRow) * static_cast<uint64_t>(rowBytes_))) {
            return false;
        }
    } else {
        // A stream only moves forward: rows that were passed are gone.
        const int next = loadedRow_ + 1;
        // loadedRow_ starts at -1, so the first call skips fileRow whole rows. Once row 2 is
        // loaded, a request for row 5 skips two rows, while a request for row 0 or 1 fails.
        if (fileRow < next || !source_->Skip(static_cast<uint64_t>(fileRow - next) *
                                             static_cast<uint64_t>(rowBytes_))) {
            Trace("bmp: row " + std::to_string(fileRow) + " is no longer available on the stream");
            return false;
        }
    }
    if (!source_->ReadExact(block_.data(), block_.size())) {
        // A partial read leaves block_ without a complete row, so no row counts as loaded.
        loadedRow_ = -1;
        return false;
    }
    loadedRow_ = fileRow;
    return true;
}

bool BmpPic::ReadRow(int y, int x0, int count, uint8_t* out) {
    // Testing count > width_ - x0 keeps x0 + count within the row without forming a sum that could
    // overflow.
    if (y < 0 || y >= height_ || x0 < 0 || count < 0 || count > width_ - x0) {
        return false;
    }
    // Bottom-up files store the last picture row first: in a 5-row picture, y = 0 is file row 4.
    const int fileRow = topDown_ ? y : height_ - 1 - y;
    if (!LoadRow(fileRow)) {
        return false;
    }
    const uint8_t* row =
        wholeBlock_ ? block_.data() + static_cast<std::size_t>(fileRow) * rowBytes_ : block_.data();
    for (int i = 0; i < count; ++i, out += 4) {
        const int x = x0 + i;
        switch (bitCount_) {
            case 1:
            case 2:
            case 4:
            case 8: {
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 gives
                // bit 12: byte 1, shifted by 8 - 4 - 4 = 0, which is the low nibble.
                const int bit = x * bitCount_;
                const unsigned byte = row[bit / 8];
                const unsigned index =
                    (byte >> (8 - bitCount_ - bit % 8)) & ((1u << bitCount_) - 1u);
                std::memcpy(out, palette_[index].data(), 4);
                break;
            }
            case 16: {
                // Bits 10..14 are red, 5..9 green and 0..4 blue; bit 15 is not read.
                const unsigned v = GetLe16(row + 2 * x);
                out[0] = Widen5((v >> 10) & 31);
                out[1] = Widen5((v >> 5) & 31);
                out[2] = Widen5(v & 31);
                out[3] = 255;
                break;
            }
            default: {
                // Both 24 and 32 bits store blue, green, red in the first three bytes; the fourth
                // byte of a 32-bit pixel is ignored and alpha is set to 255.
                const uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * (bitCount_ / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = 255;
                break;
            }
        }
    }
    return true;
}

bool BmpPic::ReadPixel(int, int, uint8_t*) {
    // Access is by rows only, so each per-pixel call prints its own marker to the error stream and
    // refuses.
    std::fputs("?picbmp_read_pixel\n", stderr);
    return false;
}

bool BmpPic::ReadPixelRgba(int, int, uint8_t*) {
    std::fputs("?picbmp_read_pixel_rgba\n", stderr);
    return false;
}

bool BmpPic::WritePixel(int, int, uint8_t) {
    std::fputs("?picbmp_write_pixel\n", stderr);
    return false;
}

bool BmpPic::WritePixelRgba(int, int, const uint8_t*) {
    std::fputs("?picbmp_write_pixel_rgba\n", stderr);
    return false;
}

}  // namespace zo::codec
