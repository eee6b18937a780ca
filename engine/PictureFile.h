#pragma once

#include <string>

#include "picture/ImageContext.h"

namespace zo {

// Picture files through ImageMagick, for the engine's images.

// Reads the first picture of a file into `picture` as format 0 (blue, green,
// red, alpha; 255 where the file has no alpha), created in the record's own
// storage kind. False, with the reason traced, leaves the record unchanged.
bool ReadPictureFileInto(const std::string& path, ImageContext* picture);

// Writes a picture of format 0 (pixel map "BGRA") or 1 ("BGR") to a file whose
// type follows its lower-cased extension, at `quality` (1 to 100) for lossy
// types. A GIF file is reduced to a palette of 256 colours first.
bool WritePictureFileFrom(const std::string& path, const ImageContext& picture, int quality);

}  // namespace zo
