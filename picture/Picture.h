#pragma once

#include <cstdint>
#include <utility>

#include "picture/ImageContext.h"
#include "picture/PictureRoutines.h"

namespace zo {

// A picture that owns its pixels (storage 0) and frees them when it goes.
// The record is handed to the picture routines through get(). Everything that
// holds a picture of its own uses this one.
class Picture {
public:
    Picture() = default;
    ~Picture() { pictureFree(&ctx_); }
    Picture(Picture&& other) noexcept : ctx_(std::exchange(other.ctx_, ImageContext{})) {}
    Picture& operator=(Picture&& other) noexcept {
        if (this != &other) {
            pictureFree(&ctx_);
            ctx_ = std::exchange(other.ctx_, ImageContext{});
        }
        return *this;
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // A picture of that size and format (zero-filled), or an empty one when it
    // cannot be made.
    static Picture Make(int32_t width, int32_t height, int32_t format) {
        Picture picture;
        (void)picture.Create(width, height, format);
        return picture;
    }

    [[nodiscard]] bool Create(int32_t width, int32_t height, int32_t format) {
        return pictureCreate(&ctx_, width, height, format);
    }
    void Reset() { pictureFree(&ctx_); }

    ImageContext* get() { return &ctx_; }
    const ImageContext* get() const { return &ctx_; }
    int32_t width() const { return ctx_.width; }
    int32_t height() const { return ctx_.height; }
    int32_t format() const { return ctx_.format; }
    bool empty() const { return !pictureHasPixels(&ctx_); }
    uint8_t* Row(int32_t y) { return ctx_.pixels + static_cast<std::ptrdiff_t>(y) * ctx_.stride; }
    const uint8_t* Row(int32_t y) const {
        return ctx_.pixels + static_cast<std::ptrdiff_t>(y) * ctx_.stride;
    }
    // The first byte of pixel (x, y).
    uint8_t* At(int32_t x, int32_t y) { return Row(y) + x * ctx_.bytesPerPixel; }
    const uint8_t* At(int32_t x, int32_t y) const { return Row(y) + x * ctx_.bytesPerPixel; }

private:
    ImageContext ctx_{};
};

}  // namespace zo
