/*
 * Moves pictures between files and ImageContext records through ImageMagick. Reading maps the
 * extension to a decoder and pins it in ImageMagick's filename, decodes, exports the pixels as
 * BGRA bytes, then copies them row by row into a new picture. The caller's picture is replaced
 * only when every step succeeds. Writing packs the rows without padding, builds an ImageMagick
 * image from them, reduces GIFs to a palette, and writes. Both paths call EnsureRuntime first, and
 * each failure is traced with ImageMagick's reason when one is available.
 */
#include "engine/PictureFile.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "picture/PictureRoutines.h"
#include "platform/text/NoCase.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// ImageMagick's process-wide state: set up before the first call, and torn
// down at exit by whoever set it up.
class MagickRuntime {
public:
    // m_owner is true only when this object performed the setup, so the destructor tears down only
    // what it set up itself; if ImageMagick was already running, both do nothing.
    MagickRuntime() : m_owner(IsMagickCoreInstantiated() == MagickFalse) {
        if (m_owner) {
            MagickCoreGenesis(nullptr, MagickFalse);
        }
    }
    ~MagickRuntime() {
        if (m_owner) {
            MagickCoreTerminus();
        }
    }
    MagickRuntime(const MagickRuntime&) = delete;
    MagickRuntime& operator=(const MagickRuntime&) = delete;

private:
    bool m_owner;
};

// The first caller sets the runtime up, once, whichever thread it is on:
// threads that call at the same time wait for it. After that ImageMagick's
// reading and writing calls may run on several threads at once.
void EnsureRuntime() {
    // As a function-local static, its destructor runs at program exit, after which ImageMagick's
    // state is gone.
    static MagickRuntime runtime;
}

// Each unique_ptr below calls the matching ImageMagick destroy function, so every early return
// releases what was acquired.
struct ExceptionDeleter {
    void operator()(ExceptionInfo* info) const { DestroyExceptionInfo(info); }
};
struct ImageDeleter {
    void operator()(Image* image) const { DestroyImageList(image); }
};
struct InfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
using ExceptionPtr = std::unique_ptr<ExceptionInfo, ExceptionDeleter>;
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;
using InfoPtr = std::unique_ptr<ImageInfo, InfoDeleter>;

// Builds ": reason (description)" from the exception, leaving out either part that is null; with
// no exception the message just ends after the quoted path.
void TraceFailure(const char* what, const std::string& path, const ExceptionInfo* exception) {
    std::string reason = exception != nullptr && exception->reason != nullptr
                             ? std::string(": ") + exception->reason
                             : std::string();
    if (exception != nullptr && exception->description != nullptr) {
        reason += std::string(" (") + exception->description + ")";
    }
    Trace(std::string("engine: cannot ") + what + " picture file \"" + path + "\"" + reason);
}

}  // namespace

std::string PictureCoderFor(std::string_view path) {
    // Several extensions share one coder: "jpg", "jpeg" and "jpe" all give "jpeg".
    static constexpr std::pair<std::string_view, std::string_view> kCoders[] = {
        {"bmp", "bmp"},  {"dib", "bmp"}, {"gif", "gif"}, {"jpg", "jpeg"}, {"jpeg", "jpeg"},
        {"jpe", "jpeg"}, {"png", "png"}, {"tga", "tga"}, {"tif", "tiff"}, {"tiff", "tiff"},
        {"ppm", "ppm"},  {"pgm", "pgm"}, {"pbm", "pbm"}, {"pnm", "pnm"},
    };
    const size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory, as in "dir.v2/file", which
    // has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
        return {};
    }
    std::string extension(path.substr(dot + 1));
    // The cast to unsigned char keeps tolower defined for bytes above 127; "PHOTO.JPG" becomes
    // "jpg" and maps to "jpeg". A path ending in "." gives an empty extension, which matches no
    // entry.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, coder] : kCoders) {
        if (extension == known) {
            return std::string(coder);
        }
    }
    return {};
}

bool ReadPictureFileInto(const std::string& path, ImageContext* picture) {
    const std::string coder = PictureCoderFor(path);
    if (coder.empty()) {
        Trace("engine: \"" + path + "\" is not of a picture type the engine reads");
        return false;
    }
    return ReadPictureFileAs(coder, path, picture);
}

bool ReadPictureFileAs(std::string_view coder, const std::string& path, ImageContext* picture) {
    EnsureRuntime();
    ExceptionPtr exception(AcquireExceptionInfo());
    InfoPtr info(CloneImageInfo(nullptr));
    // Checked before pinned is built, because path.front() needs at least one character.
    if (path.empty()) {
        TraceFailure("read", path, nullptr);
        return false;
    }
    // "coder:path" pins the decoder: ImageMagick then neither guesses from
    // the bytes nor takes a prefix out of the path itself; a relative path is
    // anchored with "./" so that it can never start a pipe ("|command").
    const std::string pinned =
        std::string(coder) + ":" + (path.front() == '/' ? path : "./" + path);
    // filename is a fixed array and strcpy also writes the terminator, hence >= rather than >.
    if (coder.empty() || pinned.size() >= sizeof info->filename) {
        TraceFailure("read", path, nullptr);
        return false;
    }
    std::strcpy(info->filename, pinned.c_str());
    ImagePtr image(ReadImage(info.get(), exception.get()));
    // Limiting columns to INT32_MAX / 4 keeps a row's byte count (width * 4) within int32, and the
    // two casts below stay in range.
    if (image == nullptr || image->columns == 0 || image->rows == 0 ||
        image->columns > INT32_MAX / 4 || image->rows > INT32_MAX) {
        TraceFailure("read", path, exception.get());
        return false;
    }
    const auto width = static_cast<int32_t>(image->columns);
    const auto height = static_cast<int32_t>(image->rows);
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (ExportImagePixels(image.get(), 0, 0, image->columns, image->rows, "BGRA", CharPixel,
                          bgra.data(), exception.get()) != MagickTrue) {
        TraceFailure("read", path, exception.get());
        return false;
    }
    // The new picture keeps the caller's storage kind and row alignment. Its stride can exceed
    // width * 4, so rows are copied one by one instead of in one block.
    ImageContext fresh{};
    fresh.storage = picture->storage;
    fresh.alignRows = picture->alignRows;
    if (!pictureCreate(&fresh, width, height, kFormatBgra32)) {
        TraceFailure("read", path, nullptr);
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(fresh.pixels + static_cast<size_t>(y) * fresh.stride,
                    bgra.data() + static_cast<size_t>(y) * width * 4,
                    static_cast<size_t>(width) * 4);
    }
    // The old pixels are freed only after the new picture is complete, so any earlier false return
    // leaves the caller's picture untouched.
    pictureFree(picture);
    *picture = fresh;
    return true;
}

bool WritePictureFileFrom(const std::string& path, const ImageContext& picture, int quality) {
    if (!pictureHasPixels(&picture) ||
        (picture.format != kFormatBgra32 && picture.format != kFormatBgr24)) {
        Trace("engine: cannot write \"" + path + "\": only pictures of formats 0 and 1 can be");
        return false;
    }
    EnsureRuntime();
    ExceptionPtr exception(AcquireExceptionInfo());
    const char* map = picture.format == kFormatBgra32 ? "BGRA" : "BGR";
    // rowBytes counts pixel bytes only; picture.stride may be larger, which is why the rows are
    // packed one at a time.
    const size_t rowBytes = static_cast<size_t>(picture.width) * picture.bytesPerPixel;
    // ImageMagick takes rows without padding.
    std::vector<uint8_t> packed(rowBytes * static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y) {
        std::memcpy(packed.data() + y * rowBytes,
                    picture.pixels + static_cast<size_t>(y) * picture.stride, rowBytes);
    }
    ImagePtr image(ConstituteImage(static_cast<size_t>(picture.width),
                                   static_cast<size_t>(picture.height), map, CharPixel,
                                   packed.data(), exception.get()));
    InfoPtr info(CloneImageInfo(nullptr));
    // Same fixed-array limit as on reading, here for the image's own filename.
    if (image == nullptr || path.size() >= sizeof image->filename) {
        TraceFailure("write", path, exception.get());
        return false;
    }
    // The extension is matched without regard to case, so "A.GIF" is quantised too.
    if (EndsWithNoCase(path, ".gif")) {
        // A GIF holds at most 256 colours; choose them here rather than
        // leaving it to the encoder's defaults.
        QuantizeInfo quantize;
        GetQuantizeInfo(&quantize);
        quantize.number_colors = 256;
        quantize.dither = MagickTrue;
        QuantizeImage(&quantize, image.get());
    }
    // Out-of-range values are pulled to the ends: 0 becomes 1 and 150 becomes 100. The result is
    // set on both the info and the image.
    info->quality = static_cast<size_t>(std::clamp(quality, 1, 100));
    image->quality = info->quality;
    std::strcpy(image->filename, path.c_str());
    if (WriteImage(info.get(), image.get()) != MagickTrue) {
        // WriteImage reports through the image's own exception, not the one acquired above.
        TraceFailure("write", path, &image->exception);
        return false;
    }
    return true;
}

}  // namespace zo
