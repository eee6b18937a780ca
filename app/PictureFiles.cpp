/*
 * Converts between the project's picture records and packed red, green, blue, alpha images, reads
 * picture files through either the project's own codecs or ImageMagick, and writes JPEG files
 * through ImageMagick. Reading decodes into an RgbaImage first and then builds the Picture with
 * RgbaToPicture. Writing packs the pixels into a tight blue, green, red buffer that ImageMagick
 * turns into an image. ImageMagick objects are held in unique_ptrs with matching deleters, so
 * every early return frees them.
 */
#include "app/PictureFiles.h"

#include <magick/MagickCore.h>

#include <cstring>
#include <memory>
#include <vector>

#include "picture/codec/MagickFile.h"
#include "picture/codec/PicDevice.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// ImageMagick keeps process-wide state; setting it up again does nothing.
// It is never torn down here: tearing down unloads its coder modules while
// their thread-local data is still listed, and the process is ending anyway.
void EnsureMagick() {
    // A function-local static is initialised once, even when several threads call this first, so
    // MagickCoreGenesis runs a single time per process.
    static const bool ready = [] {
        MagickCoreGenesis(nullptr, MagickFalse);
        return true;
    }();
    (void)ready;
}

struct ImageDeleter {
    void operator()(Image* image) const { DestroyImageList(image); }
};
struct InfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ExceptionDeleter {
    void operator()(ExceptionInfo* exception) const { DestroyExceptionInfo(exception); }
};

// Looks only at every fourth byte from index 3, the alpha of each RGBA pixel. It returns true at
// the first value below 255 and false for an empty or fully opaque image.
bool HasTransparency(const codec::RgbaImage& image) {
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        if (image.rgba[i] != 255)
            return true;
    }
    return false;
}

}  // namespace

bool PictureToRgba(const ImageContext& picture, codec::RgbaImage* image) {
    if (!pictureHasPixels(&picture) || picture.pixels == nullptr ||
        (picture.format != kFormatBgra32 && picture.format != kFormatBgr24)) {
        return false;
    }
    const int bpp = picture.bytesPerPixel;
    image->width = picture.width;
    image->height = picture.height;
    image->rgba.resize(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    uint8_t* out = image->rgba.data();
    for (int32_t y = 0; y < picture.height; ++y) {
        // Rows start stride bytes apart, so any padding at the end of a source row is skipped; the
        // output rows have no padding.
        const uint8_t* in = picture.pixels + std::ptrdiff_t(y) * picture.stride;
        for (int32_t x = 0; x < picture.width; ++x, in += bpp, out += 4) {
            // Source bytes are blue, green, red (then alpha), so the first and third swap: a
            // 3-byte pixel 10, 20, 30 becomes RGBA 30, 20, 10, 255.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = bpp == 4 ? in[3] : 255;
        }
    }
    return true;
}

bool RgbaToPicture(const codec::RgbaImage& image, int32_t format, Picture* picture) {
    if ((format != kFormatBgra32 && format != kFormatBgr24) || image.width <= 0 ||
        image.height <= 0 ||
        image.rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4) {
        return false;
    }
    // The picture is built in a local and moved out only at the end, so *picture is left untouched
    // on every failure.
    Picture result;
    if (!result.Create(image.width, image.height, format))
        return false;
    const int bpp = result.get()->bytesPerPixel;
    const uint8_t* in = image.rgba.data();
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* out = result.Row(y);
        for (int32_t x = 0; x < image.width; ++x, in += 4, out += bpp) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (bpp == 4)
                out[3] = in[3];
        }
    }
    *picture = std::move(result);
    return true;
}

bool ReadPictureFile(const std::string& path, Picture* picture) {
    codec::RgbaImage image;
    // The reader is chosen by the kind PicKind gives for the path: a registered device reads it,
    // otherwise ImageMagick does, and only its first frame is kept.
    if (codec::FindPicDevice(codec::PicKind(path)) != nullptr) {
        auto pic = codec::PicOpen(path);
        if (pic == nullptr || !codec::ReadPic(*pic, &image))
            return false;
    } else {
        std::vector<codec::RgbaImage> frames;
        if (!codec::MagickRead(path, &frames))
            return false;
        image = std::move(frames.front());
    }
    // Opaque images become kFormatBgr24 pictures; any alpha below 255 keeps the four-byte
    // kFormatBgra32.
    return RgbaToPicture(image, HasTransparency(image) ? kFormatBgra32 : kFormatBgr24, picture);
}

bool WriteJpegFile(const std::string& path, const ImageContext& picture, int quality) {
    if (!pictureHasPixels(&picture) || picture.pixels == nullptr ||
        (picture.format != kFormatBgra32 && picture.format != kFormatBgr24 &&
         picture.format != kFormatRgb565) ||
        quality < 1 || quality > 100) {
        return false;
    }
    EnsureMagick();
    // Rows go to ImageMagick packed, blue, green, red, as format 1 stores them.
    std::vector<uint8_t> packed(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    uint8_t* out = packed.data();
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* in = picture.pixels + std::ptrdiff_t(y) * picture.stride;
        for (int32_t x = 0; x < picture.width; ++x, in += picture.bytesPerPixel, out += 3) {
            if (picture.format == kFormatRgb565) {
                // Each channel's top bits, repeated into the low ones.
                const unsigned word = unsigned(in[0]) | (unsigned(in[1]) << 8);
                // The word is read low byte first; blue is its low five bits, green the next six
                // and red the top five.
                const unsigned b = word & 0x1F, g = (word >> 5) & 0x3F, r = word >> 11;
                // For b = 31: (31 << 3) | (31 >> 2) = 248 | 7 = 255, so full intensity stays full;
                // b = 16 gives 128 | 4 = 132.
                out[0] = uint8_t((b << 3) | (b >> 2));
                out[1] = uint8_t((g << 2) | (g >> 4));
                out[2] = uint8_t((r << 3) | (r >> 2));
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    std::unique_ptr<ExceptionInfo, ExceptionDeleter> exception(AcquireExceptionInfo());
    std::unique_ptr<Image, ImageDeleter> image(
        ConstituteImage(std::size_t(picture.width), std::size_t(picture.height), "BGR", CharPixel,
                        packed.data(), exception.get()));
    std::unique_ptr<ImageInfo, InfoDeleter> info(CloneImageInfo(nullptr));
    // The "jpeg:" prefix makes ImageMagick use its JPEG coder whatever extension the path has.
    const std::string target = "jpeg:" + path;
    // filename is a fixed char array; rejecting a target as long as the array leaves room for the
    // terminating zero that strcpy writes.
    if (image == nullptr || target.size() >= sizeof image->filename) {
        Trace("WriteJpegFile: cannot prepare " + path);
        return false;
    }
    info->quality = std::size_t(quality);
    image->quality = std::size_t(quality);
    std::strcpy(image->filename, target.c_str());
    if (WriteImage(info.get(), image.get()) != MagickTrue) {
        // The reason comes from the exception stored in the image, with a fixed text when
        // ImageMagick gave none.
        Trace("WriteJpegFile: cannot write " + path + ": " +
              (image->exception.reason != nullptr ? image->exception.reason : "unknown reason"));
        return false;
    }
    return true;
}

}  // namespace zo
