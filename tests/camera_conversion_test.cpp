// Camera frames converted by the capture path agree with the same frames
// decoded by ImageMagick: 4:2:2 Y'CbCr and Motion-JPEG, even and odd sizes.
#include <magick/MagickCore.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/dshow/v4l2/FrameConversion.h"

namespace zo {
namespace {

// Checks the capture path's YUYV and Motion-JPEG conversion against ImageMagick's decoding of the
// same bytes. The Magick fixture starts MagickCore once for the suite and gives three helpers:
// Decode turns bytes in a named format into top-down BGR rows, EncodeJpeg builds a JPEG with a
// chosen chroma sampling, and MaxDifference finds the worst channel gap. The free Convert function
// runs ConvertYuyvFrame or ConvertMjpegFrame and flips bottom-up output back to top-down, so every
// comparison works on unpadded rows of width * 3 bytes. The helpers call MagickCore, so they
// depend on SetUpTestSuite having run first.
class Magick : public ::testing::Test {
protected:
    // MagickCoreGenesis has to come before any other MagickCore call; TearDownTestSuite pairs it
    // with MagickCoreTerminus once the suite's tests are done.
    static void SetUpTestSuite() { MagickCoreGenesis(nullptr, MagickFalse); }
    static void TearDownTestSuite() { MagickCoreTerminus(); }

    // These deleters let unique_ptr free the MagickCore objects on every return path, including
    // the early return when decoding fails.
    struct ImageDeleter {
        void operator()(Image* image) const { DestroyImageList(image); }
    };
    struct InfoDeleter {
        void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
    };
    struct ExceptionDeleter {
        void operator()(ExceptionInfo* exception) const { DestroyExceptionInfo(exception); }
    };
    using ImagePtr = std::unique_ptr<Image, ImageDeleter>;
    using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;

    // Decodes bytes in the named format ("UYVY" needs the size) into rows of
    // blue, green, red, top row first.
    static std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& bytes,
                                            const char* magick, int width, int height) {
        std::unique_ptr<ExceptionInfo, ExceptionDeleter> exception(AcquireExceptionInfo());
        InfoPtr info(AcquireImageInfo());
        CopyMagickString(info->magick, magick, MaxTextExtent);
        std::string size = std::to_string(width) + "x" + std::to_string(height);
        // Raw UYVY bytes carry no header, so the picture's dimensions reach ImageMagick only
        // through this size string.
        CloneString(&info->size, size.c_str());
        info->depth = 8;
        ImagePtr image(BlobToImage(info.get(), bytes.data(), bytes.size(), exception.get()));
        // The exception's reason can be null, so it is checked before it is streamed.
        EXPECT_TRUE(image) << magick << ": " << (exception->reason ? exception->reason : "");
        if (!image)
            return {};
        // The decoded image is brought into sRGB so that the exported channels are RGB values, in
        // the same space as Convert's output.
        TransformImageColorspace(image.get(), sRGBColorspace);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3));
        // "BGR" with CharPixel writes one byte per channel in blue, green, red order, the byte
        // order Convert produces.
        EXPECT_EQ(ExportImagePixels(image.get(), 0, 0, static_cast<std::size_t>(width),
                                    static_cast<std::size_t>(height), "BGR", CharPixel,
                                    pixels.data(), exception.get()),
                  MagickTrue);
        return pixels;
    }

    // A JPEG of a picture with smooth and sharp parts, in the given chroma sampling.
    static std::vector<std::uint8_t> EncodeJpeg(int width, int height, const char* sampling) {
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width * height * 3));
        // The fixed seed makes every run encode the same picture.
        std::mt19937 random(5);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &bgr[static_cast<std::size_t>((y * width + x) * 3)];
                // Blue ramps left to right, green top to bottom, and red is a checkerboard of 4 x
                // 4 cells, 230 against random dark values; at x = 5, y = 2 the cell index is 1 + 0
                // = 1, odd, so red is 230. Gradients and sharp edges together put chroma
                // subsampling to the test.
                p[0] = static_cast<std::uint8_t>(x * 255 / width);
                p[1] = static_cast<std::uint8_t>(y * 255 / height);
                p[2] = (x / 4 + y / 4) % 2 ? 230 : static_cast<std::uint8_t>(random() % 64);
            }
        }
        std::unique_ptr<ExceptionInfo, ExceptionDeleter> exception(AcquireExceptionInfo());
        ImagePtr image(ConstituteImage(static_cast<std::size_t>(width),
                                       static_cast<std::size_t>(height), "BGR", CharPixel,
                                       bgr.data(), exception.get()));
        InfoPtr info(AcquireImageInfo());
        CopyMagickString(info->magick, "JPEG", MaxTextExtent);
        CopyMagickString(image->magick, "JPEG", MaxTextExtent);
        // The sampling factor sets the JPEG's chroma subsampling: "2x1" is 4:2:2, "2x2" is 4:2:0
        // and "1x1" is 4:4:4.
        CloneString(&info->sampling_factor, sampling);
        info->quality = 85;
        image->quality = 85;
        std::size_t length = 0;
        void* blob = ImageToBlob(info.get(), image.get(), &length, exception.get());
        EXPECT_NE(blob, nullptr);
        // The blob is copied into the vector before RelinquishMagickMemory frees ImageMagick's
        // buffer.
        std::vector<std::uint8_t> jpeg(static_cast<std::uint8_t*>(blob),
                                       static_cast<std::uint8_t*>(blob) + length);
        RelinquishMagickMemory(blob);
        return jpeg;
    }

    // The largest difference of one channel between two pictures of rows of width * 3 bytes.
    static int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                             int width, int height, int compareWidth) {
        int worst = 0;
        // Rows are indexed with the full width, but only the first compareWidth pixels of each row
        // are compared; with width 8 and compareWidth 7, bytes 0 to 20 of each 24-byte row count.
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < compareWidth * 3; ++i) {
                std::size_t at = static_cast<std::size_t>(y * width * 3 + i);
                worst = std::max(worst, std::abs(a[at] - b[at]));
            }
        }
        return worst;
    }
};

// Converts into a top-down picture with rows of exactly width * 3 bytes (the
// stride of the picture record is the caller's business: width * 3 rounded
// up to 4 would pad, so pictures here are built with that stride).
std::vector<std::uint8_t> Convert(bool jpeg, const std::vector<std::uint8_t>& frame, int width,
                                  int height, int bytesPerLine, YuvRange range, bool bottomUp) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3));
    // The stride is width * 3 with no padding, which is why the buffer is exactly width * height *
    // 3 bytes; bottomUp asks the converter to write the last row first.
    CameraPicture picture{pixels.data(), width * 3, width, height, bottomUp};
    bool converted =
        jpeg ? ConvertMjpegFrame(frame.data(), frame.size(), picture)
             : ConvertYuyvFrame(frame.data(), frame.size(), bytesPerLine, range, picture);
    EXPECT_TRUE(converted);
    if (bottomUp) {
        // Back to top row first for the comparison.
        std::vector<std::uint8_t> flipped(pixels.size());
        for (int y = 0; y < height; ++y) {
            // Output row y takes stored row height - 1 - y; with height 5, row 0 takes row 4.
            std::copy_n(&pixels[static_cast<std::size_t>((height - 1 - y) * width * 3)], width * 3,
                        &flipped[static_cast<std::size_t>(y * width * 3)]);
        }
        return flipped;
    }
    return pixels;
}

TEST_F(Magick, YuyvFramesMatchImageMagicksDecodeWithinOne) {
    struct Case {
        int width, height;
        bool bottomUp;
    };
    for (Case c : {Case{64, 48, false}, Case{7, 5, true}, Case{33, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // ImageMagick reads whole pairs: an odd frame is compared with its
        // even twin whose last pair repeats the Cr of the pair before.
        const int even = (c.width + 1) / 2 * 2;
        std::mt19937 random(static_cast<unsigned>(c.width * 100 + c.height));
        std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(even * 2 * c.height));
        for (std::uint8_t& b : yuyv)
            b = static_cast<std::uint8_t>(random());
        if (even != c.width) {
            for (int y = 0; y < c.height; ++y) {
                std::uint8_t* row = &yuyv[static_cast<std::size_t>(y * even * 2)];
                // In a row of YUYV pairs (Y0 Cb Y1 Cr), byte even * 2 - 1 is the last pair's Cr
                // and byte even * 2 - 5 the Cr of the pair before; with even 8 these are bytes 15
                // and 11.
                row[even * 2 - 1] = row[even * 2 - 5];
            }
        }
        std::vector<std::uint8_t> uyvy(yuyv.size());
        // Each four-byte group is reordered from Y0 Cb Y1 Cr into Cb Y0 Cr Y1, the UYVY order this
        // ImageMagick reader is asked to read.
        for (std::size_t i = 0; i < yuyv.size(); i += 4) {
            uyvy[i] = yuyv[i + 1];
            uyvy[i + 1] = yuyv[i];
            uyvy[i + 2] = yuyv[i + 3];
            uyvy[i + 3] = yuyv[i + 2];
        }
        std::vector<std::uint8_t> reference = Decode(uyvy, "UYVY", even, c.height);
        ASSERT_FALSE(reference.empty());
        std::vector<std::uint8_t> mine =
            Convert(false, yuyv, even, c.height, even * 2, YuvRange::kFull, c.bottomUp);
        EXPECT_LE(MaxDifference(mine, reference, even, c.height, even), 1);
        if (even != c.width) {
            // The odd frame: rows of 2 bytes a pixel, so the last pair is cut.
            std::vector<std::uint8_t> odd =
                Convert(false, yuyv, c.width, c.height, even * 2, YuvRange::kFull, c.bottomUp);
            for (int y = 0; y < c.height; ++y) {
                EXPECT_TRUE(std::equal(&odd[static_cast<std::size_t>(y * c.width * 3)],
                                       &odd[static_cast<std::size_t>((y + 1) * c.width * 3)],
                                       &mine[static_cast<std::size_t>(y * even * 3)]))
                    << "row " << y;
            }
        }
    }
}

TEST_F(Magick, YuyvVideoRangeFollowsBt601) {
    // ImageMagick has no video-range reading; the reference is BT.601 itself.
    std::mt19937 random(9);
    std::vector<std::uint8_t> yuyv(64 * 2 * 4);
    for (std::uint8_t& b : yuyv)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::uint8_t> mine = Convert(false, yuyv, 64, 4, 128, YuvRange::kVideo, false);
    int worst = 0;
    for (std::size_t i = 0; i < yuyv.size(); i += 2) {
        // i steps over the luma bytes, and pair is the start of their four-byte group; for i = 6,
        // pair is 4, with Cb at byte 5 and Cr at byte 7.
        const std::size_t pair = i / 4 * 4;
        // Studio range: luma 16 to 235 is stretched to 0 to 255, and chroma around 128 is scaled
        // by 255 / 224.
        double y = (yuyv[i] - 16) * 255.0 / 219.0;
        double cb = (yuyv[pair + 1] - 128) * 255.0 / 224.0;
        double cr = (yuyv[pair + 3] - 128) * 255.0 / 224.0;
        double expected[3] = {y + 1.772 * cb, y - 0.344136 * cb - 0.714136 * cr, y + 1.402 * cr};
        for (int c = 0; c < 3; ++c) {
            int want = static_cast<int>(std::lround(std::clamp(expected[c], 0.0, 255.0)));
            // Luma byte i belongs to pixel i / 2, whose three output bytes start at i / 2 * 3; for
            // i = 6 that is pixel 3, bytes 9 to 11, in blue, green, red order like expected.
            worst = std::max(worst, std::abs(mine[i / 2 * 3 + static_cast<std::size_t>(c)] - want));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(Magick, MotionJpegFramesMatchImageMagicksDecodeWithinOne) {
    struct Case {
        int width, height;
        const char* sampling;
        bool bottomUp;
    };
    // The cases cover 4:2:2 at even and at odd sizes, 4:2:0 with an odd height, and a tiny 4:4:4
    // picture, and they alternate between top-down and bottom-up output.
    for (Case c : {Case{64, 48, "2x1", false}, Case{37, 23, "2x1", true},
                   Case{50, 31, "2x2", false}, Case{9, 7, "1x1", true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.sampling);
        std::vector<std::uint8_t> jpeg = EncodeJpeg(c.width, c.height, c.sampling);
        ASSERT_GT(jpeg.size(), 100u);
        std::vector<std::uint8_t> reference = Decode(jpeg, "JPEG", c.width, c.height);
        ASSERT_FALSE(reference.empty());
        std::vector<std::uint8_t> mine =
            Convert(true, jpeg, c.width, c.height, 0, YuvRange::kFull, c.bottomUp);
        EXPECT_LE(MaxDifference(mine, reference, c.width, c.height, c.width), 1);
    }
}

}  // namespace
}  // namespace zo
