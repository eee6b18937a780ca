// picture-resize IN OUT WIDTHxHEIGHT [--filter NAME]
//
// Reads IN (BMP and GIF with the project's readers, anything else with
// ImageMagick; a GIF gives its first frame), resizes it with the named filter
// of the resampler ("triangle" unless told otherwise) and writes OUT as BMP or
// PNG by its extension. Exit status 0 on success, 1 with a message on any
// failure.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/codec/MagickFile.h"
#include "picture/codec/PicDevice.h"
#include "picture/codec/RgbaImage.h"
#include "picture/resample/Zoom.h"

namespace {

using zo::codec::RgbaImage;

int Fail(const std::string& message) {
    std::fprintf(stderr, "picture-resize: %s\n", message.c_str());
    return 1;
}

bool ParseSize(const std::string& text, int* width, int* height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) {
        return false;
    }
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + x) {
        return false;
    }
    const long h = std::strtol(text.c_str() + x + 1, &end, 10);
    if (*end != '\0' || w <= 0 || h <= 0 || w > 65535 || h > 65535) {
        return false;
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool Read(const std::string& path, RgbaImage* image) {
    if (zo::codec::FindPicDevice(zo::codec::PicKind(path)) != nullptr) {
        auto pic = zo::codec::PicOpen(path);
        return pic != nullptr && zo::codec::ReadPic(*pic, image);
    }
    std::vector<RgbaImage> frames;
    if (!zo::codec::MagickRead(path, &frames)) {
        return false;
    }
    *image = std::move(frames.front());
    return true;
}

bool Write(const std::string& path, const RgbaImage& image) {
    const std::string kind = zo::codec::PicKind(path);
    bool opaque = true;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) {
        opaque = opaque && image.rgba[i] == 255;
    }
    if (zo::codec::FindPicDevice(kind) == zo::codec::FindPicDevice("bmp")) {
        auto out = zo::codec::PicCreate(path, image.width, image.height, opaque ? 24 : 32);
        return out != nullptr && zo::codec::WritePic(image, *out);
    }
    if (kind == "png" || kind == "PNG") {
        return zo::codec::MagickWrite(path, image);
    }
    std::fprintf(stderr, "%s: can only write .bmp or .png files.\n", path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string filterName = "triangle";
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--filter") {
            if (i + 1 >= args.size()) {
                return Fail("--filter needs a name");
            }
            filterName = args[++i];
        } else {
            positional.push_back(args[i]);
        }
    }
    int width = 0;
    int height = 0;
    if (positional.size() != 3 || !ParseSize(positional[2], &width, &height)) {
        return Fail("usage: picture-resize IN OUT WIDTHxHEIGHT [--filter NAME]");
    }
    zo::resample::Filter filter;
    if (!zo::resample::FindFilter(filterName, &filter)) {
        std::fprintf(stderr, "can't find filters %s and %s\n", filterName.c_str(),
                     filterName.c_str());
        return 1;
    }
    if (filter.needsWindow()) {
        filter = filter.Windowed(zo::resample::FindFilterRecord("blackman"));
    }
    RgbaImage in;
    if (!Read(positional[0], &in)) {
        return Fail("cannot read " + positional[0]);
    }
    RgbaImage out{width, height,
                  std::vector<uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    zo::codec::RgbaPic source(in);
    zo::codec::RgbaPic target(out);
    zo::resample::ZoomOptions options;
    options.simplify = true;
    if (!zo::resample::Zoom(source, zo::resample::WholeWindow(source), target,
                            zo::resample::WholeWindow(target), filter, filter, options)) {
        return Fail("cannot resize " + positional[0]);
    }
    if (!Write(positional[1], out)) {
        return Fail("cannot write " + positional[1]);
    }
    return 0;
}
