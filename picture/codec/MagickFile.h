#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/codec/RgbaImage.h"

namespace zo::codec {

// Picture files of every other kind go through ImageMagick.

// Reads every frame of a file, each drawn over the ones before it as the file
// asks (so every frame has the full picture size). False, with ImageMagick's
// reason on the error stream, when the file cannot be read.
[[nodiscard]] bool MagickRead(const std::string& path, std::vector<RgbaImage>* frames);

// Decodes one JPEG file held in memory (an entry of a package). The bytes go to
// the JPEG decoder whatever they look like, never to another decoder, and
// never through a file. False, with ImageMagick's reason on the error stream
// under the name `what`, when they are not a readable JPEG.
[[nodiscard]] bool MagickReadJpeg(const uint8_t* data, std::size_t size, const std::string& what,
                                  RgbaImage* image);

// Writes a picture in the format its file name's extension names ("png", ...).
[[nodiscard]] bool MagickWrite(const std::string& path, const RgbaImage& image);

// Resizes with ImageMagick's own filter of that name ("triangle", ...), or the
// filter it picks itself for an empty name.
[[nodiscard]] bool MagickResize(const RgbaImage& in, int width, int height,
                                const std::string& filter, RgbaImage* out);

}  // namespace zo::codec
