/*
 * Decodes GIF87a and GIF89a files by reading the whole file into memory and walking its blocks
 * from pos_, one frame per NextFrame call. Open checks the signature, logical screen and global
 * colour table, then decodes the first frame. Each NextFrame reads up to the next image,
 * collecting its graphic control values. It then allocates the canvas on first use, disposes of
 * the previous image and decodes the new one onto an RGBA canvas that persists between frames.
 * Images with no delay are merged into the next frame unless every image counts. damaged_ and
 * ended_ record corrupt or truncated data, and ReadRow copies rows out of the canvas.
 */
#include "picture/codec/GifReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "picture/codec/BmpReader.h"
#include "picture/codec/Lzw.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/trace/Trace.h"

namespace zo::codec {
namespace {

// GIF files are small; anything beyond this is not a picture we would show.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 28;

// Reads until a read returns nothing; fails once the total would pass kMaxFileBytes.
bool ReadAll(ByteSource& source, std::vector<uint8_t>* out) {
    uint8_t buffer[65536];
    for (;;) {
        const std::size_t n = source.Read(buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (out->size() + n > kMaxFileBytes) {
            return false;
        }
        out->insert(out->end(), buffer, buffer + n);
    }
}

// Rows of an interlaced image in the order they are stored: every eighth
// from 0, every eighth from 4, every fourth from 2, every second from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            rows.push_back(y);
        }
        return rows;
    }
    // Height 10, interlaced, gives the stored order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = starts[pass]; y < height; y += steps[pass]) {
            rows.push_back(y);
        }
    }
    return rows;
}

}  // namespace

std::unique_ptr<GifPic> GifPic::Open(std::unique_ptr<ByteSource> source, const std::string& name,
                                     GifFrameMode mode) {
    std::unique_ptr<GifPic> pic(new GifPic);
    pic->mode_ = mode;
    if (source == nullptr || !ReadAll(*source, &pic->data_)) {
        std::fprintf(stderr, "%s: read header failed.\n", name.c_str());
        return nullptr;
    }
    const std::vector<uint8_t>& d = pic->data_;
    if (d.size() < 6 || std::memcmp(d.data(), "GIF", 3) != 0 ||
        (std::memcmp(d.data() + 3, "87a", 3) != 0 && std::memcmp(d.data() + 3, "89a", 3) != 0)) {
        std::fprintf(stderr, "%s is not a GIF87a or GIF89a file.\n", name.c_str());
        return nullptr;
    }
    if (d.size() < 13) {
        std::fprintf(stderr, "%s: read header failed.\n", name.c_str());
        return nullptr;
    }
    // Logical screen width and height sit at bytes 6 and 8, and the packed flags at byte 10. Bytes
    // 11 and 12 are not used, so the first block starts at 13.
    pic->width_ = GetLe16(d.data() + 6);
    pic->height_ = GetLe16(d.data() + 8);
    const uint8_t packed = d[10];
    pic->pos_ = 13;
    if ((packed & 0x80) != 0) {
        // Three bytes per entry, 2^(n+1) entries: a field value of 7 gives 256 entries, or 768
        // bytes.
        const std::size_t bytes = std::size_t{3} << ((packed & 7) + 1);
        if (d.size() - pic->pos_ < bytes) {
            std::fprintf(stderr, "%s: read header failed.\n", name.c_str());
            return nullptr;
        }
        pic->globalTable_.assign(d.begin() + static_cast<std::ptrdiff_t>(pic->pos_),
                                 d.begin() + static_cast<std::ptrdiff_t>(pic->pos_ + bytes));
        pic->pos_ += bytes;
    }
    // Decodes the first frame now. A file with no drawable image is accepted only if it ended
    // cleanly and never got as far as allocating a canvas.
    if (!pic->NextFrame()) {
        // A well-formed file without any image shows its empty screen.
        if (pic->damaged() || !pic->canvas_.empty() || !pic->PrepareScreen()) {
            std::fprintf(stderr, "%s: no picture could be decoded.\n", name.c_str());
            return nullptr;
        }
        // The blank screen becomes frame 0.
        pic->frameIndex_ = 0;
    }
    return pic;
}

// Undoes the last drawn image according to its own disposal. Value 2 clears its rectangle, clipped
// to the screen, to transparent black. Value 3 restores the canvas saved just before it was drawn.
// Any other value leaves the canvas as drawn.
void GifPic::Dispose() {
    if (frame_.disposal == 2) {
        for (int y = std::max(frame_.top, 0); y < std::min(frame_.top + frame_.height, height_);
             ++y) {
            const int x0 = std::max(frame_.left, 0);
            const int x1 = std::min(frame_.left + frame_.width, width_);
            if (x1 > x0) {
                std::fill_n(canvas_.begin() + (static_cast<std::ptrdiff_t>(y) * width_ + x0) * 4,
                            (x1 - x0) * 4, 0);
            }
        }
    } else if (frame_.disposal == 3 && saved_.size() == canvas_.size()) {
        // The size check skips the restore when no matching copy was saved.
        canvas_ = saved_;
    }
}

bool GifPic::NextFrame() {
    if (ended_) {
        return false;
    }
    bool drew = false;
    for (;;) {
        GifFrameInfo info;
        if (!ReadUntilImage(&info)) {
            ended_ = true;
            break;
        }
        if (!PrepareScreen()) {
            damaged_ = true;
            ended_ = true;
            break;
        }
        // frame_ describes the previously drawn image, so there is nothing to dispose of before
        // the first one.
        if (imagesDrawn_ > 0) {
            Dispose();
        }
        if (info.disposal == 3) {
            // Taken after the previous disposal and before drawing, so disposal 3 later returns
            // the canvas to exactly this state.
            saved_ = canvas_;
        }
        // False means nothing of the image decoded. drew may still be true from an earlier
        // zero-delay image merged into this frame.
        if (!DrawImage(&info)) {
            break;
        }
        frame_ = info;
        ++imagesDrawn_;
        drew = true;
        // An image shown for no time only prepares the picture of the next
        // one that is shown, unless every image is to count as a frame.
        if (mode_ == GifFrameMode::kEveryImage || info.delay > 0 || ended_) {
            break;
        }
    }
    if (drew) {
        ++frameIndex_;
    }
    return drew;
}

// Returns true with pos_ just past an image separator (0x2C). Returns false at the trailer (0x3B),
// which is a clean end, or on damage. A graphic control extension (label 0xF9) fills info; every
// other extension is skipped. Since info is fresh for each image, a control block applies only to
// the image that follows it, and the last one wins.
bool GifPic::ReadUntilImage(GifFrameInfo* info) {
    const std::vector<uint8_t>& d = data_;
    const auto remaining = [&] { return d.size() - pos_; };
    // Skips data sub-blocks up to and including the terminator; false when the
    // file ends first.
    const auto skipBlocks = [&] {
        while (pos_ < d.size()) {
            const std::size_t n = d[pos_++];
            if (n == 0) {
                return true;
            }
            if (remaining() < n) {
                pos_ = d.size();
                return false;
            }
            pos_ += n;
        }
        return false;
    };
    for (;;) {
        if (pos_ >= d.size()) {
            damaged_ = true;  // no trailer
            return false;
        }
        const uint8_t introducer = d[pos_++];
        if (introducer == 0x3B) {
            return false;
        }
        if (introducer == 0x2C) {
            return true;
        }
        if (introducer != 0x21 || pos_ >= d.size()) {
            damaged_ = true;
            return false;
        }
        const uint8_t label = d[pos_++];
        // Needs a block of at least 4 bytes plus its length byte. The packed byte holds disposal
        // in bits 2 to 4 and the transparency flag in bit 0; the delay follows, then the
        // transparent index.
        if (label == 0xF9 && pos_ < d.size() && d[pos_] >= 4 && remaining() >= 5) {
            const uint8_t* g = d.data() + pos_ + 1;
            info->disposal = (g[0] >> 2) & 7;
            info->delay = GetLe16(g + 1);
            info->transparent = (g[0] & 1) != 0 ? g[3] : -1;
        }
        if (!skipBlocks()) {
            damaged_ = true;
            return false;
        }
    }
}

// The canvas is allocated once and reused by every later frame.
bool GifPic::PrepareScreen() {
    if (!canvas_.empty()) {
        return true;
    }
    // A screen without a size takes the size of its first image.
    if ((width_ == 0 || height_ == 0) && data_.size() - pos_ >= 9) {
        const uint8_t* desc = data_.data() + pos_;
        width_ = GetLe16(desc) + GetLe16(desc + 4);
        height_ = GetLe16(desc + 2) + GetLe16(desc + 6);
    }
    if (width_ <= 0 || height_ <= 0 || int64_t{width_} * height_ > kMaxPicturePixels) {
        return false;
    }
    canvas_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
    return true;
}

// info arrives holding the graphic control values and gets the image's geometry added. True means
// the canvas now shows something for this frame, even if the image was cut short.
bool GifPic::DrawImage(GifFrameInfo* info) {
    const std::vector<uint8_t>& d = data_;
    const auto remaining = [&] { return d.size() - pos_; };
    GifFrameInfo& next = *info;
    if (remaining() < 9) {
        damaged_ = true;
        ended_ = true;
        return false;
    }
    const uint8_t* desc = d.data() + pos_;
    next.left = GetLe16(desc);
    next.top = GetLe16(desc + 2);
    next.width = GetLe16(desc + 4);
    next.height = GetLe16(desc + 6);
    next.interlaced = (desc[8] & 0x40) != 0;
    pos_ += 9;
    std::vector<uint8_t> localTable;
    if ((desc[8] & 0x80) != 0) {
        const std::size_t bytes = std::size_t{3} << ((desc[8] & 7) + 1);
        if (remaining() < bytes) {
            // Cut short after the descriptor: the frame shows what the screen
            // already holds.
            damaged_ = true;
            ended_ = true;
            return true;
        }
        localTable.assign(d.begin() + static_cast<std::ptrdiff_t>(pos_),
                          d.begin() + static_cast<std::ptrdiff_t>(pos_ + bytes));
        pos_ += bytes;
    }
    // A local table overrides the global one. With neither, the table is empty, every index lies
    // outside it, and the image is refused below.
    const std::vector<uint8_t>& table = localTable.empty() ? globalTable_ : localTable;
    if (pos_ >= d.size()) {
        damaged_ = true;
        ended_ = true;
        return true;
    }
    const int minCodeSize = d[pos_++];
    std::vector<uint8_t> lzw;
    bool dataComplete = true;
    // Joins the data sub-blocks up to the zero terminator; dataComplete goes false if the file
    // ends first.
    while (true) {
        if (pos_ >= d.size()) {
            dataComplete = false;
            break;
        }
        const std::size_t n = d[pos_++];
        if (n == 0) {
            break;
        }
        const std::size_t take = std::min(n, remaining());
        lzw.insert(lzw.end(), d.begin() + static_cast<std::ptrdiff_t>(pos_),
                   d.begin() + static_cast<std::ptrdiff_t>(pos_ + take));
        pos_ += take;
        if (take < n) {
            dataComplete = false;
            break;
        }
    }

    const std::size_t pixels = static_cast<std::size_t>(next.width) * next.height;
    std::vector<uint16_t> indices;
    // The reservation is capped by the compressed size, so a large declared image with little data
    // does not allocate everything up front.
    indices.reserve(std::min<std::size_t>(pixels, lzw.size() * 8 + 64));
    const LzwStatus status = DecodeLzw(lzw, minCodeSize, pixels, &indices);
    // A damaged image still draws whatever indices decoded; only an image with none is refused.
    if (status == LzwStatus::kCorrupt || !dataComplete) {
        Trace("gif: image " + std::to_string(imagesDrawn_ + 1) + " is corrupt or cut short");
        damaged_ = true;
        ended_ = true;
        if (status == LzwStatus::kCorrupt && indices.empty() && pixels > 0) {
            return false;  // nothing of it could be decoded
        }
    }
    // An index beyond the colour table is as corrupt as a bad code: the image
    // ends before it.
    const std::size_t entries = table.size() / 3;
    // Indices are kept only up to the first one with no colour entry.
    const auto outside = std::find_if(indices.begin(), indices.end(),
                                      [&](uint16_t index) { return index >= entries; });
    if (outside != indices.end()) {
        Trace("gif: image " + std::to_string(imagesDrawn_ + 1) + " uses a colour it does not have");
        indices.erase(outside, indices.end());
        damaged_ = true;
        ended_ = true;
        if (indices.empty()) {
            return false;
        }
    }
    // False when decoding stopped early, leaving the rest of the rectangle as it was.
    next.complete = indices.size() == pixels;

    const std::vector<int> rows = RowOrder(next.height, next.interlaced);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Index i is slot i / width in stored order: with width 4, i 9 is slot 2 at column 1, and
        // RowOrder maps the slot to the real row.
        const int y = next.top + rows[i / next.width];
        const int x = next.left + static_cast<int>(i % next.width);
        const int index = indices[i];
        // Transparent pixels keep what the canvas already holds, and pixels beyond the screen are
        // dropped. left and top come from 16-bit fields and are never negative.
        if (index == next.transparent || x >= width_ || y >= height_) {
            continue;
        }
        uint8_t* p = canvas_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
        p[0] = table[index * 3];
        p[1] = table[index * 3 + 1];
        p[2] = table[index * 3 + 2];
        p[3] = 255;
    }
    return true;
}

// The canvas is RGBA, so count pixels are count * 4 bytes.
bool GifPic::ReadRow(int y, int x0, int count, uint8_t* out) {
    if (y < 0 || y >= height_ || x0 < 0 || count < 0 || count > width_ - x0) {
        return false;
    }
    std::memcpy(out, canvas_.data() + (static_cast<std::size_t>(y) * width_ + x0) * 4,
                static_cast<std::size_t>(count) * 4);
    return true;
}

// Per-pixel access is not supported; each of these methods prints a marker to the error stream and
// fails.
bool GifPic::ReadPixel(int, int, uint8_t*) {
    std::fputs("?gif_read_pixel\n", stderr);
    return false;
}

bool GifPic::ReadPixelRgba(int, int, uint8_t*) {
    std::fputs("?gif_read_pixel_rgba\n", stderr);
    return false;
}

bool GifPic::WritePixel(int, int, uint8_t) {
    std::fputs("?gif_write_pixel\n", stderr);
    return false;
}

bool GifPic::WritePixelRgba(int, int, const uint8_t*) {
    std::fputs("?gif_write_pixel_rgba\n", stderr);
    return false;
}

}  // namespace zo::codec
