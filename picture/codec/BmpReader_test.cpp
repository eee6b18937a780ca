/*
 * Tests the BMP reader by building files byte by byte, opening them either from memory or from a
 * forward-only stream, and comparing the decoded red, green, blue and alpha with the values each
 * file was built from. BmpFile lays out the headers, palette and padded rows; Expected gives the
 * colour the reader should produce for a stored value; StreamSource behaves as standard input
 * does. Further tests cover row padding, short palettes, each refusal message, the row order a
 * stream allows, the refused per-pixel calls, and BmpWriter output reading back unchanged.
 */
#include "picture/codec/BmpReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "picture/codec/BmpWriter.h"
#include "picture/codec/RgbaImage.h"
#include "platform/bytes/LittleEndian.h"
#include "testsupport/TempFolder.h"

namespace zo::codec {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// `bytes` with one byte replaced. Changing a copy in place (`copy[i] = v`) makes
// GCC 12 at -O2 and above warn of a null dereference that cannot happen: it
// loses track of the copy's size through the inlined allocation.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, std::size_t at, uint8_t value) {
    // at throws for an index past the end rather than writing outside the vector.
    bytes.at(at) = value;
    return bytes;
}

// A BMP file laid out by hand: a 40-byte header (plus `extraHeader` bytes),
// `paletteEntries` palette entries and rows of `indices` (or of raw pixel
// values for 16 bits and more).
struct BmpFile {
    int width = 0;
    int height = 0;
    int bits = 8;
    bool topDown = false;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    int extraHeader = 0;
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    std::vector<uint32_t> values;                 // one per pixel, top row first

    // Rows are written in file order, so a top-down file gets picture row 0 first and a bottom-up
    // file gets it last; the pixels always follow the palette directly.
    std::vector<uint8_t> Bytes() const {
        const int rowBytes = static_cast<int>(BmpRowBytes(width, bits));
        // Pixel offset: the 14-byte file header, the 40-byte info header, extraHeader filler
        // bytes, then four bytes per palette entry.
        const uint32_t offset = 14 + 40 + extraHeader + static_cast<uint32_t>(palette.size()) * 4;
        std::vector<uint8_t> out;
        out.push_back('B');
        out.push_back('M');
        // This is the file size field, which the reader does not read.
        AppendLe32(out, offset + rowBytes * height);
        AppendLe32(out, 0);
        AppendLe32(out, offset);
        AppendLe32(out, 40 + extraHeader);
        AppendLe32(out, static_cast<uint32_t>(width));
        // A negative height marks top-down rows; cast to uint32_t it keeps its two's-complement
        // bytes.
        AppendLe32(out, static_cast<uint32_t>(topDown ? -height : height));
        AppendLe16(out, 1);
        AppendLe16(out, static_cast<uint16_t>(bits));
        AppendLe32(out, compression);
        // Image size, then horizontal and vertical resolution, all left at zero and skipped by the
        // reader.
        AppendLe32(out, 0);
        AppendLe32(out, 0);
        AppendLe32(out, 0);
        AppendLe32(out, colorsUsed);
        // Important colours, also zero and unread.
        AppendLe32(out, 0);
        // Filler bytes pad the header to 40 + extraHeader, which the reader must skip to reach the
        // palette.
        out.insert(out.end(), static_cast<std::size_t>(extraHeader), 0xEE);
        for (const auto& c : palette) {
            out.push_back(c[2]);
            out.push_back(c[1]);
            out.push_back(c[0]);
            out.push_back(0);  // the reserved byte: must not become alpha 0
        }
        for (int fileRow = 0; fileRow < height; ++fileRow) {
            const int y = topDown ? fileRow : height - 1 - fileRow;
            std::vector<uint8_t> row(static_cast<std::size_t>(rowBytes), 0);
            for (int x = 0; x < width; ++x) {
                const uint32_t v = values[static_cast<std::size_t>(y) * width + x];
                if (bits < 8) {
                    const int bit = x * bits;
                    // Pixels below 8 bits fill each byte from its highest bits, leftmost first: at
                    // 2 bits, x = 1 lands in bits 5..4 of byte 0. Each value must fit in `bits`
                    // bits, or it spills into its neighbours.
                    row[bit / 8] |= static_cast<uint8_t>(v << (8 - bits - bit % 8));
                } else {
                    for (int b = 0; b < bits / 8; ++b) {
                        // Values of 8 bits and more are stored little-endian: 0x010203 at 24 bits
                        // becomes 03 02 01, which is blue 3, green 2, red 1.
                        row[x * bits / 8 + b] = static_cast<uint8_t>(v >> (8 * b));
                    }
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
};

// A source that can only move forward, as standard input does.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(void* out, std::size_t size) override {
        // Reads stop at the end of the bytes and return a short count instead of failing.
        const std::size_t n = std::min(size, bytes_.size() - static_cast<std::size_t>(position_));
        if (n > 0) {
            std::memcpy(out, bytes_.data() + position_, n);
        }
        position_ += n;
        return n;
    }
    // Refusing to seek sends the reader down its stream paths: skipping forward and, for bottom-up
    // rows, reading the whole block.
    bool Seek(uint64_t) override { return false; }
    bool seekable() const override { return false; }
    std::optional<uint64_t> size() const override { return std::nullopt; }

private:
    std::vector<uint8_t> bytes_;
};

std::unique_ptr<BmpPic> Open(const std::vector<uint8_t>& bytes, bool stream = false) {
    // The static copy outlives the call and is replaced by each call. The memory source is made
    // over it, not over the caller's vector, so only the picture opened last from memory should be
    // read.
    static std::vector<uint8_t> keep;
    keep = bytes;
    if (stream) {
        return BmpPic::Open(std::make_unique<StreamSource>(bytes), "t.bmp");
    }
    return BmpPic::Open(MemoryByteSource(keep), "t.bmp");
}

// Expected red, green, blue of a pixel value at a depth.
std::array<uint8_t, 3> Expected(const BmpFile& f, uint32_t v) {
    if (f.bits < 16) {
        // Indices past the palette are expected as black, matching the reader's default entries.
        return v < f.palette.size() ? f.palette[v] : std::array<uint8_t, 3>{0, 0, 0};
    }
    if (f.bits == 16) {
        // Five bits widen by repeating their top bits, as ImageMagick widens them.
        const auto widen = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
        return {widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31)};
    }
    // At 24 and 32 bits red is bits 16..23, so the top byte of a 32-bit value is never compared.
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

TEST(BmpReaderTest, EveryDepthBothRowOrdersAndBothKindsOfSource) {
    std::mt19937 rng(3);
    for (int bits : {1, 2, 4, 8, 16, 24, 32}) {
        for (bool topDown : {false, true}) {
            for (bool stream : {false, true}) {
                SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up") +
                             (stream ? " stream" : " file"));
                BmpFile f;
                // A width of 7 leaves padding at the end of most rows: 7 * 24 = 168 bits pads to
                // 24 bytes, for example.
                f.width = 7;
                f.height = 5;
                f.bits = bits;
                f.topDown = topDown;
                if (bits < 16) {
                    for (int i = 0; i < (1 << bits); ++i) {
                        f.palette.push_back({static_cast<uint8_t>(rng()),
                                             static_cast<uint8_t>(rng()),
                                             static_cast<uint8_t>(rng())});
                    }
                }
                // Values are masked to the depth so packed pixels don't overlap; 16-bit values
                // also drop bit 15, which the reader ignores.
                const uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
                for (int i = 0; i < 35; ++i) {
                    f.values.push_back(static_cast<uint32_t>(rng()) & mask &
                                       (bits == 16 ? 0x7FFF : ~0u));
                }
                auto pic = Open(f.Bytes(), stream);
                ASSERT_NE(pic, nullptr);
                EXPECT_EQ(pic->width(), 7);
                EXPECT_EQ(pic->height(), 5);
                EXPECT_EQ(pic->rowBytes(), BmpRowBytes(7, bits));
                RgbaImage image;
                ASSERT_TRUE(ReadPic(*pic, &image));
                for (int i = 0; i < 35; ++i) {
                    const auto rgb = Expected(f, f.values[i]);
                    ASSERT_EQ(image.rgba[i * 4], rgb[0]) << i;
                    ASSERT_EQ(image.rgba[i * 4 + 1], rgb[1]) << i;
                    ASSERT_EQ(image.rgba[i * 4 + 2], rgb[2]) << i;
                    ASSERT_EQ(image.rgba[i * 4 + 3], 255) << i;
                }
            }
        }
    }
}

TEST(BmpReaderTest, RowsArePaddedToFourBytes) {
    const struct {
        int width, bits, bytes;
    } cases[] = {{5, 24, 16}, {1, 24, 4}, {4, 24, 12}, {5, 1, 4},   {33, 1, 8}, {9, 2, 4},
                 {9, 4, 8},   {5, 8, 8},  {3, 16, 8},  {5, 32, 20}, {0, 24, 0}};
    // Each case gives width, bits and the padded byte count: 33 pixels at 1 bit are 33 bits, two
    // words, 8 bytes; a zero width gives zero.
    for (const auto& c : cases) {
        EXPECT_EQ(BmpRowBytes(c.width, c.bits), c.bytes) << c.width << " at " << c.bits;
    }
}

TEST(BmpReaderTest, ShortPalettesHeaderExtensionsAndStrayIndices) {
    BmpFile f;
    f.width = 4;
    f.height = 1;
    f.bits = 8;
    f.colorsUsed = 2;
    // This makes 14 + 124 bytes of headers, followed by a palette of only the two used entries.
    f.extraHeader = 84;  // a 124-byte header
    f.palette = {{10, 20, 30}, {40, 50, 60}};
    f.values = {1, 0, 7, 255};  // the last two index past the palette: black
    // Bottom-up on a stream takes the whole-block path, after the 84 filler bytes are skipped and
    // the palette is limited to colorsUsed.
    auto pic = Open(f.Bytes(), true);
    ASSERT_NE(pic, nullptr);
    RgbaImage image;
    ASSERT_TRUE(ReadPic(*pic, &image));
    EXPECT_EQ(image.rgba,
              (std::vector<uint8_t>{40, 50, 60, 255, 10, 20, 30, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(BmpReaderTest, RefusesWhatItCannotReadWithTheReason) {
    BmpFile good;
    good.width = 2;
    good.height = 2;
    good.bits = 24;
    good.values = {1, 2, 3, 4};
    const std::vector<uint8_t> bytes = good.Bytes();
    const auto variant = [&](auto change) {
        BmpFile f = good;
        change(f);
        return f.Bytes();
    };
    const std::vector<uint8_t> notBm = Patched(bytes, 0, 'P');
    // Byte 14 is the header size field, and 20 is neither the 12-byte core size nor within the 40
    // to 65536 range.
    const std::vector<uint8_t> badHeaderSize = Patched(bytes, 14, 20);
    // One byte short of the last row: the memory path sees the end past the size, and the stream
    // fails its whole-block read, so both print the same message.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
    // Empty input fails the first 14-byte read; 30 bytes hold the file header, the size field and
    // only 12 of the 36 info bytes.
    const struct {
        std::vector<uint8_t> bytes;
        std::string message;
    } cases[] = {
        {{}, "t.bmp: read header failed.\n"},
        {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30), "t.bmp: read header failed.\n"},
        {notBm, "t.bmp doesn't begin with 'BM'.\n"},
        {badHeaderSize, "t.bmp: read header failed.\n"},
        {variant([](BmpFile& f) { f.compression = 1; }),
         "t.bmp is compressed; only BI_RGB supported.\n"},
        {variant([](BmpFile& f) { f.compression = 3; }),
         "t.bmp is compressed; only BI_RGB supported.\n"},
        {variant([](BmpFile& f) { f.bits = 12; }), "t.bmp has unsupported bit depth 12\n"},
        {variant([](BmpFile& f) { f.width = 0; }), "t.bmp has unsupported size 0x2\n"},
        {variant([](BmpFile& f) {
             // 70000 exceeds the 65536 side limit; the values still fill 70000 x 2 pixels so that
             // Bytes can lay out the rows.
             f.width = 70000;
             f.values.assign(140000, 0);
         }),
         "t.bmp has unsupported size 70000x2\n"},
        {truncated, "t.bmp: pixel data is missing or truncated.\n"},
    };
    // Each case is tried from memory and from a stream, and the captured error text must be
    // exactly the one message.
    for (const auto& c : cases) {
        for (bool stream : {false, true}) {
            CaptureStderr();
            auto pic = Open(c.bytes, stream);
            const std::string err = GetCapturedStderr();
            EXPECT_EQ(pic, nullptr) << c.message;
            EXPECT_EQ(err, c.message) << (stream ? "stream" : "file");
        }
    }
}

TEST(BmpReaderTest, StreamsGiveTopDownRowsOnlyInOrder) {
    BmpFile f;
    f.width = 1;
    f.height = 3;
    f.bits = 24;
    f.topDown = true;
    f.values = {0x010203, 0x040506, 0x070809};
    auto pic = Open(f.Bytes(), true);
    ASSERT_NE(pic, nullptr);
    uint8_t px[4];
    // Asking first for row 1 skips row 0 on the stream; red of 0x040506 is 4.
    ASSERT_TRUE(pic->ReadRow(1, 0, 1, px));
    EXPECT_EQ(px[0], 4);
    ASSERT_TRUE(pic->ReadRow(1, 0, 1, px));   // the row in hand
    // The stream has moved past row 0, so that row cannot be read again.
    EXPECT_FALSE(pic->ReadRow(0, 0, 1, px));  // passed: gone
    // Row 2 directly follows the row in hand, so the reader skips zero rows.
    ASSERT_TRUE(pic->ReadRow(2, 0, 1, px));
    EXPECT_EQ(px[0], 7);
}

TEST(BmpReaderTest, PixelByPixelAccessIsRefused) {
    BmpFile f;
    f.width = 1;
    f.height = 1;
    f.bits = 24;
    f.values = {0};
    auto pic = Open(f.Bytes());
    ASSERT_NE(pic, nullptr);
    uint8_t px[4] = {};
    CaptureStderr();
    EXPECT_FALSE(pic->ReadPixel(0, 0, px));
    EXPECT_FALSE(pic->ReadPixelRgba(0, 0, px));
    EXPECT_FALSE(pic->WritePixel(0, 0, 1));
    EXPECT_FALSE(pic->WritePixelRgba(0, 0, px));
    EXPECT_EQ(GetCapturedStderr(),
              "?picbmp_read_pixel\n?picbmp_read_pixel_rgba\n?picbmp_write_pixel\n"
              "?picbmp_write_pixel_rgba\n");
}

TEST(BmpWriterTest, WritesWhatTheReaderReadsBack) {
    const zo::testing::TempFolder folder("zo-bmpwriter");
    for (int bits : {24, 32}) {
        for (int width : {1, 5, 8}) {
            const std::string path = folder.File("written.bmp");
            // Three rows of `width` pixels at the given depth.
            auto writer = BmpWriter::Create(path, width, 3, bits);
            ASSERT_NE(writer, nullptr);
            RgbaImage image{width, 3, {}};
            // The bytes vary across every channel, alpha included, so the round trip checks each
            // channel position.
            for (int i = 0; i < width * 3 * 4; ++i) {
                image.rgba.push_back(static_cast<uint8_t>(i * 37 + 11));
            }
            for (int y = 0; y < 3; ++y) {
                ASSERT_TRUE(writer->WriteRow(y, 0, width, image.rgba.data() + y * width * 4));
            }
            const std::vector<uint8_t> bytes = writer->Encode();
            // 54 header bytes (14 + 40) with no palette at 24 or 32 bits, followed by three padded
            // rows.
            EXPECT_EQ(bytes.size(), 54u + 3 * BmpRowBytes(width, bits));
            auto pic = Open(bytes);
            ASSERT_NE(pic, nullptr);
            EXPECT_EQ(pic->bitCount(), bits);
            RgbaImage back;
            ASSERT_TRUE(ReadPic(*pic, &back));
            for (int i = 0; i < width * 3; ++i) {
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(back.rgba[i * 4 + c], image.rgba[i * 4 + c]);
                }
            }
            if (bits == 32) {
                // Alpha goes into the fourth byte of the bottom-left pixel.
                EXPECT_EQ(bytes[54 + 3], image.rgba[2 * width * 4 + 3]);
            }
            ASSERT_TRUE(writer->Close());
            std::ifstream written(path, std::ios::binary);
            // After Close, the file on disk must match Encode's bytes exactly.
            EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(written), {}), bytes)
                << "the file holds what Encode gives";
        }
    }
    // The writer refuses a depth of 16 and a zero width.
    EXPECT_EQ(BmpWriter::Create("x.bmp", 4, 4, 16), nullptr);
    EXPECT_EQ(BmpWriter::Create("x.bmp", 0, 4, 24), nullptr);
}

}  // namespace
}  // namespace zo::codec
