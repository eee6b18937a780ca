/*
 * Move-only owner of one ImageContext. The destructor, Reset and move assignment release the
 * pixels through pictureFree, and a move leaves the source with a zeroed record.
 */
#pragma once

#include <cstdint>
#include <utility>

#include "picture/ImageContext.h"
#include "picture/PictureRoutines.h"

namespace zo {

// A picture that owns its pixels (storage 0) and frees them when it goes.
// The record is handed to the picture routines through get().
class Picture {
public:
    Picture() = default;
    ~Picture() { pictureFree(&ctx_); }
    Picture(Picture&& other) noexcept : ctx_(std::exchange(other.ctx_, ImageContext{})) {}
    Picture& operator=(Picture&& other) noexcept {
        // Without this check, a self-move would free the pixels and then take the freed record
        // back.
        if (this != &other) {
            pictureFree(&ctx_);
            ctx_ = std::exchange(other.ctx_, ImageContext{});
        }
        return *this;
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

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
    // y is widened to ptrdiff_t before it is multiplied by the stride, so the offset is not
    // computed in int.
    uint8_t* Row(int32_t y) { return ctx_.pixels + static_cast<std::ptrdiff_t>(y) * ctx_.stride; }
    const uint8_t* Row(int32_t y) const {
        return ctx_.pixels + static_cast<std::ptrdiff_t>(y) * ctx_.stride;
    }

private:
    ImageContext ctx_{};
};

}  // namespace zo
