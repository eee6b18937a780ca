/*
 * Wraps ImageMagick's core library for reading files, decoding a JPEG held in memory, writing and
 * resizing, with pixels moved in and out as 8-bit RGBA buffers. Each entry point first makes sure
 * the library's process-wide runtime exists and owns an ExceptionInfo for the call. Image lists
 * and ImageInfo records are held in smart pointers, so every return path frees them. Failures
 * print the library's reason to the error stream under the file or entry name.
 */
#include "picture/codec/MagickFile.h"

#include <magick/MagickCore.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text/NoCase.h"

namespace zo::codec {
namespace {

// ImageMagick keeps process-wide state that must be set up once before any
// call and torn down at exit.
class MagickRuntime {
public:
    MagickRuntime() { MagickCoreGenesis(nullptr, MagickFalse); }
    ~MagickRuntime() { MagickCoreTerminus(); }
    MagickRuntime(const MagickRuntime&) = delete;
    MagickRuntime& operator=(const MagickRuntime&) = delete;
};

// The function-local static is built on the first call, only once even across threads, and
// destroyed at exit.
void EnsureRuntime() {
    static MagickRuntime runtime;
}

class Exception {
public:
    Exception() : info_(AcquireExceptionInfo()) {}
    ~Exception() { DestroyExceptionInfo(info_); }
    Exception(const Exception&) = delete;
    Exception& operator=(const Exception&) = delete;
    ExceptionInfo* get() { return info_; }
    // Prints ImageMagick's reason, if it gave one.
    void Report(const std::string& path) {
        // Severity stays undefined when the library recorded nothing, for example when a path was
        // refused before any call. Then only the generic message is printed; otherwise the output
        // reads "path: reason description".
        if (info_->severity != UndefinedException) {
            std::fprintf(stderr, "%s: %s%s%s\n", path.c_str(),
                         info_->reason != nullptr ? info_->reason : "cannot be processed",
                         info_->description != nullptr ? " " : "",
                         info_->description != nullptr ? info_->description : "");
        } else {
            std::fprintf(stderr, "%s: cannot be processed\n", path.c_str());
        }
    }

private:
    ExceptionInfo* info_;
};

// Frees the whole linked list, so the pointer to the first image of a multi-frame read owns all of
// its frames.
struct ImageListDeleter {
    void operator()(Image* image) const {
        if (image != nullptr) {
            DestroyImageList(image);
        }
    }
};
using ImagePtr = std::unique_ptr<Image, ImageListDeleter>;

struct InfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};

// Sizes the buffer to columns x rows x 4 bytes, the amount the export writes. On failure the width
// and height fields are already set.
bool Export(const Image* image, RgbaImage* out, ExceptionInfo* exception) {
    out->width = static_cast<int>(image->columns);
    out->height = static_cast<int>(image->rows);
    out->rgba.assign(image->columns * image->rows * 4, 0);
    return ExportImagePixels(image, 0, 0, image->columns, image->rows, "RGBA", CharPixel,
                             out->rgba.data(), exception) == MagickTrue;
}

// Reads width x height x 4 bytes from `rgba`, so the buffer must hold at least that many.
ImagePtr Import(const RgbaImage& in, ExceptionInfo* exception) {
    return ImagePtr(ConstituteImage(static_cast<size_t>(in.width), static_cast<size_t>(in.height),
                                    "RGBA", CharPixel, in.rgba.data(), exception));
}

// Compares names without case. An unknown name gives UndefinedFilter, which is passed on to
// ResizeImage as it is.
FilterTypes FilterByName(const std::string& name) {
    const struct {
        const char* name;
        FilterTypes type;
    } names[] = {
        {"point", PointFilter},         {"box", BoxFilter},           {"triangle", TriangleFilter},
        {"quadratic", QuadraticFilter}, {"cubic", CubicFilter},       {"catrom", CatromFilter},
        {"mitchell", MitchellFilter},   {"gaussian", GaussianFilter}, {"sinc", SincFilter},
        {"hanning", HanningFilter},     {"hamming", HammingFilter},   {"blackman", BlackmanFilter},
        {"kaiser", KaiserFilter},
    };
    for (const auto& n : names) {
        if (EqualsNoCase(n.name, name)) {
            return n.type;
        }
    }
    return UndefinedFilter;
}

}  // namespace

bool MagickRead(const std::string& path, std::vector<RgbaImage>* frames) {
    EnsureRuntime();
    Exception exception;
    std::unique_ptr<ImageInfo, InfoDeleter> info(CloneImageInfo(nullptr));
    // The path is copied into the fixed filename array of ImageInfo. A path that would not fit
    // with its terminating null is refused without a message.
    if (path.size() >= sizeof info->filename) {
        return false;
    }
    std::strcpy(info->filename, path.c_str());
    ImagePtr images(ReadImage(info.get(), exception.get()));
    if (images == nullptr) {
        exception.Report(path);
        return false;
    }
    // Coalescing builds a new list in which each frame is full size, drawn over the ones before
    // it. The original list is still freed through its own pointer.
    ImagePtr coalesced(CoalesceImages(images.get(), exception.get()));
    if (coalesced == nullptr) {
        exception.Report(path);
        return false;
    }
    // `frames` is cleared only after both steps succeed. A failed export leaves behind the frames
    // exported before it.
    frames->clear();
    for (const Image* image = coalesced.get(); image != nullptr; image = image->next) {
        frames->emplace_back();
        if (!Export(image, &frames->back(), exception.get())) {
            exception.Report(path);
            return false;
        }
    }
    // A read that produced no frame counts as a failure.
    return !frames->empty();
}

bool MagickReadJpeg(const uint8_t* data, std::size_t size, const std::string& what,
                    RgbaImage* image) {
    // ImageMagick picks its decoder from the bytes whatever format it is told,
    // so only bytes that begin as a JPEG file does (start of image, then a
    // marker) are handed to it, and the JPEG decoder must be the one that read
    // them.
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) {
        std::fprintf(stderr, "%s: not a JPEG file\n", what.c_str());
        return false;
    }
    EnsureRuntime();
    Exception exception;
    std::unique_ptr<ImageInfo, InfoDeleter> info(CloneImageInfo(nullptr));
    // Both the magick field and the filename prefix name the JPEG coder. The compression check
    // afterwards refuses any result not marked as JPEG-compressed.
    std::strcpy(info->magick, "JPEG");
    std::strcpy(info->filename, "JPEG:entry");
    ImagePtr images(BlobToImage(info.get(), data, size, exception.get()));
    if (images == nullptr) {
        exception.Report(what);
        return false;
    }
    if (images->compression != JPEGCompression || !Export(images.get(), image, exception.get())) {
        exception.Report(what);
        return false;
    }
    return true;
}

bool MagickWrite(const std::string& path, const RgbaImage& image) {
    EnsureRuntime();
    Exception exception;
    ImagePtr picture = Import(image, exception.get());
    std::unique_ptr<ImageInfo, InfoDeleter> info(CloneImageInfo(nullptr));
    // A path too long for the filename array is reported with the generic message, because no
    // library error is set at that point.
    if (picture == nullptr || path.size() >= sizeof picture->filename) {
        exception.Report(path);
        return false;
    }
    std::strcpy(picture->filename, path.c_str());
    // The output format follows the filename. WriteImage records its errors on the image rather
    // than on the call's exception, so they are copied over before reporting.
    if (WriteImage(info.get(), picture.get()) != MagickTrue) {
        InheritException(exception.get(), &picture->exception);
        exception.Report(path);
        return false;
    }
    return true;
}

bool MagickResize(const RgbaImage& in, int width, int height, const std::string& filter,
                  RgbaImage* out) {
    EnsureRuntime();
    Exception exception;
    ImagePtr picture = Import(in, exception.get());
    // A failed import or a size that is not positive returns false without printing anything.
    if (picture == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    // An empty name keeps the filter stored on the imported image; resizing uses a blur factor of
    // 1.0.
    const FilterTypes type = filter.empty() ? picture->filter : FilterByName(filter);
    ImagePtr resized(ResizeImage(picture.get(), static_cast<size_t>(width),
                                 static_cast<size_t>(height), type, 1.0, exception.get()));
    if (resized == nullptr) {
        exception.Report("resize");
        return false;
    }
    return Export(resized.get(), out, exception.get());
}

}  // namespace zo::codec
