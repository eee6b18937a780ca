#pragma once

#include <string>
#include <string_view>

#include "picture/ImageContext.h"

namespace zo {

// Picture files through ImageMagick, for the engine's images.

// Reads the first picture of a file into `picture` as format 0 (blue, green,
// red, alpha; 255 where the file has no alpha), created in the record's own
// storage kind. The decoder is chosen by the file's extension from the picture
// types the engine reads (PictureCoderFor) and never from the bytes, so a file
// reaches no decoder but the one its name promises; a file of any other type
// is refused. False, with the reason traced, leaves the record unchanged.
bool ReadPictureFileInto(const std::string& path, ImageContext* picture);

// The same with the decoder named by the caller ("jpeg", "png", ...).
bool ReadPictureFileAs(std::string_view coder, const std::string& path, ImageContext* picture);

// The ImageMagick decoder for a picture file's extension (BMP, GIF, JPEG, PNG,
// TGA, TIFF and the PNM family), without regard to case; empty for any other.
std::string PictureCoderFor(std::string_view path);

// Writes a picture of format 0 (pixel map "BGRA") or 1 ("BGR") to a file whose
// type follows its lower-cased extension, at `quality` (1 to 100) for lossy
// types. A GIF file is reduced to a palette of 256 colours first.
bool WritePictureFileFrom(const std::string& path, const ImageContext& picture, int quality);

}  // namespace zo
