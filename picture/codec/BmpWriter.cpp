/*
 * Collects a whole BMP in memory and writes it to disk or standard output only when it is closed.
 * Create checks the depth and size and allocates a zeroed buffer already laid out as the file's
 * pixel rows. WriteRow turns red, green, blue, alpha input into the file's byte order and stores
 * it in the bottom-up slot for that row. Encode puts the two headers in front of that buffer, and
 * Close or the destructor writes the result once. Per-pixel access is refused with a message.
 */
#include "picture/codec/BmpWriter.h"

#include <cstdio>

#include "picture/codec/BmpReader.h"
#include "picture/codec/ByteSource.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/trace/Trace.h"

namespace zo::codec {
namespace {

// The 14-byte file header plus the 40-byte info header; pixel rows start right after them.
constexpr uint32_t kHeadersSize = 14 + 40;

}  // namespace

std::unique_ptr<BmpWriter> BmpWriter::Create(const std::string& name, int width, int height,
                                             int bitCount) {
    // The product is taken in 64 bits so that two sides within kMaxPictureSide cannot overflow int
    // before being compared.
    if ((bitCount != 24 && bitCount != 32) || width <= 0 || height <= 0 ||
        width > kMaxPictureSide || height > kMaxPictureSide ||
        int64_t{width} * height > kMaxPicturePixels) {
        return nullptr;
    }
    std::unique_ptr<BmpWriter> writer(new BmpWriter);
    writer->name_ = name;
    writer->width_ = width;
    writer->height_ = height;
    writer->bitCount_ = bitCount;
    writer->rowBytes_ = static_cast<int>(BmpRowBytes(width, bitCount));
    // Zero-filled, so rows never written come out black, and fully transparent at 32 bits.
    writer->rows_.assign(static_cast<std::size_t>(writer->rowBytes_) * height, 0);
    return writer;
}

BmpWriter::~BmpWriter() {
    // Close sets closed_ before it can fail, so a failed explicit Close is not retried here.
    if (!closed_ && !Close()) {
        Trace("bmp: " + name_ + " could not be written");
    }
}

// Input is always four bytes per pixel (red, green, blue, alpha), whatever bitCount_ is; at 24
// bits the alpha byte is dropped.
bool BmpWriter::WriteRow(int y, int x0, int count, const uint8_t* in) {
    if (y < 0 || y >= height_ || x0 < 0 || count < 0 || count > width_ - x0) {
        return false;
    }
    const int bytes = bitCount_ / 8;
    // The file stores rows bottom-up: with height 10, y 0 lands in buffer row 9 and y 9 in row 0.
    uint8_t* p = rows_.data() + static_cast<std::size_t>(height_ - 1 - y) * rowBytes_ +
                 static_cast<std::size_t>(x0) * bytes;
    for (int i = 0; i < count; ++i, in += 4, p += bytes) {
        p[0] = in[2];
        p[1] = in[1];
        p[2] = in[0];
        if (bytes == 4) {
            p[3] = in[3];
        }
    }
    return true;
}

std::vector<uint8_t> BmpWriter::Encode() const {
    std::vector<uint8_t> out;
    out.reserve(kHeadersSize + rows_.size());
    out.push_back('B');
    out.push_back('M');
    // Total file size: headers plus pixel rows.
    AppendLe32(out, static_cast<uint32_t>(kHeadersSize + rows_.size()));
    AppendLe32(out, 0);
    // Offset of the pixel data from the start of the file.
    AppendLe32(out, kHeadersSize);
    AppendLe32(out, 40);
    AppendLe32(out, static_cast<uint32_t>(width_));
    // A positive height marks the rows as stored bottom-up, matching WriteRow's layout.
    AppendLe32(out, static_cast<uint32_t>(height_));
    AppendLe16(out, 1);
    AppendLe16(out, static_cast<uint16_t>(bitCount_));
    AppendLe32(out, 0);  // uncompressed
    // Size of the pixel data in bytes.
    AppendLe32(out, static_cast<uint32_t>(rows_.size()));
    AppendLe32(out, 3780);  // 96 dots per inch, in dots per metre
    AppendLe32(out, 3780);
    // No palette at 24 or 32 bits, so both colour counts are zero.
    AppendLe32(out, 0);
    AppendLe32(out, 0);
    out.insert(out.end(), rows_.begin(), rows_.end());
    return out;
}

bool BmpWriter::Close() {
    // Marked first, so the destructor never writes a second time, whether or not this write
    // succeeds.
    closed_ = true;
    const std::vector<uint8_t> bytes = Encode();
    const bool toStdout = IsStandardStream(name_);
    std::FILE* file = toStdout ? stdout : std::fopen(name_.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: can't create file.\n", name_.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Standard output is only flushed and never closed; a failed fwrite and a failed flush or
    // close both make the result false.
    ok = (toStdout ? std::fflush(file) : std::fclose(file)) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: write failed.\n", name_.c_str());
    }
    return ok;
}

// Per-pixel access is not supported; each of these methods prints a marker to the error stream and
// fails.
bool BmpWriter::ReadPixel(int, int, uint8_t*) {
    std::fputs("?picbmp_read_pixel\n", stderr);
    return false;
}

bool BmpWriter::ReadPixelRgba(int, int, uint8_t*) {
    std::fputs("?picbmp_read_pixel_rgba\n", stderr);
    return false;
}

bool BmpWriter::WritePixel(int, int, uint8_t) {
    std::fputs("?picbmp_write_pixel\n", stderr);
    return false;
}

bool BmpWriter::WritePixelRgba(int, int, const uint8_t*) {
    std::fputs("?picbmp_write_pixel_rgba\n", stderr);
    return false;
}

}  // namespace zo::codec
