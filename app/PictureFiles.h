#pragma once

#include <string>

#include "picture/Picture.h"
#include "picture/codec/RgbaImage.h"

namespace zo {

// Picture files as the package jobs read and write them.

// Reads a picture file: BMP and GIF with the project's readers, anything else
// (JPEG, PNG, ...) with ImageMagick; a GIF gives its first frame. The picture
// comes in format 1, or format 0 when any pixel is not fully opaque.
[[nodiscard]] bool ReadPictureFile(const std::string& path, Picture* picture);

// Writes a format 0, 1 or 2 picture as a JPEG file at a quality of 1 to
// 100. A picture whose three colour channels are equal everywhere is stored
// as a grey JPEG. Alpha is not stored.
[[nodiscard]] bool WriteJpegFile(const std::string& path, const ImageContext& picture, int quality);

// Between the picture record (formats 0 and 1) and the red, green, blue,
// alpha pictures of the codecs; format 1 reads as opaque.
[[nodiscard]] bool PictureToRgba(const ImageContext& picture, codec::RgbaImage* image);
[[nodiscard]] bool RgbaToPicture(const codec::RgbaImage& image, int32_t format, Picture* picture);

}  // namespace zo
