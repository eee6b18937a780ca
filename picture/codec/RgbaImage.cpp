/*
 * Connects RgbaImage buffers with row-based Pic objects. RgbaPic reads and writes rows of an
 * in-memory image, while ReadPic and WritePic copy a whole picture row by row, in either
 * direction, for four-channel pictures only.
 */
#include "picture/codec/RgbaImage.h"

#include <cstring>

namespace zo::codec {

// Checks count against width - x0 rather than x0 + count, so a large count cannot overflow, and
// refuses a buffer too small for the stated size. A count of 0 is valid, even with x0 equal to the
// width.
uint8_t* RgbaPic::At(int y, int x0, int count) const {
    if (y < 0 || y >= image_.height || x0 < 0 || count < 0 || count > image_.width - x0 ||
        image_.rgba.size() < static_cast<std::size_t>(image_.width) * image_.height * 4) {
        return nullptr;
    }
    return image_.rgba.data() + (static_cast<std::size_t>(y) * image_.width + x0) * 4;
}

bool RgbaPic::ReadRow(int y, int x0, int count, uint8_t* out) {
    const uint8_t* p = At(y, x0, count);
    if (p != nullptr && count > 0) {
        std::memcpy(out, p, static_cast<std::size_t>(count) * 4);
    }
    return p != nullptr;
}

bool RgbaPic::WriteRow(int y, int x0, int count, const uint8_t* in) {
    uint8_t* p = At(y, x0, count);
    if (p != nullptr && count > 0) {
        std::memcpy(p, in, static_cast<std::size_t>(count) * 4);
    }
    return p != nullptr;
}

// The buffer is zero-filled first. A failing row stops the copy, leaving the rows before it filled
// and zeros after it.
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
    // Every row has been written; the result of Close decides success.
    return pic.Close();
}

}  // namespace zo::codec
