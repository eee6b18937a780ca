#include "picture/codec/RgbaImage.h"

namespace zo::codec {

bool ReadPic(resample::Pic& pic, RgbaImage* image) {
    if (pic.channels() != 4 || pic.width() <= 0 || pic.height() <= 0) {
        return false;
    }
    image->width = pic.width();
    image->height = pic.height();
    image->rgba.assign(static_cast<std::size_t>(image->width) * image->height * 4, 0);
    for (int y = 0; y < image->height; ++y) {
        if (!pic.ReadRow(y, 0, image->width,
                         image->rgba.data() + static_cast<std::size_t>(y) * image->width * 4)) {
            return false;
        }
    }
    return true;
}

bool WritePic(const RgbaImage& image, resample::Pic& pic) {
    if (pic.channels() != 4 || pic.width() != image.width || pic.height() != image.height) {
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        if (!pic.WriteRow(y, 0, image.width,
                          image.rgba.data() + static_cast<std::size_t>(y) * image.width * 4)) {
            return false;
        }
    }
    return pic.Close();
}

}  // namespace zo::codec
