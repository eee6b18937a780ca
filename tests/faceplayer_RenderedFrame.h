#pragma once

// For the face player's tests: a picture of a face drawn by its rig, owned.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "components/faceplayer/FaceFrame.h"
#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/Rasterizer.h"
#include "picture/PictureRoutines.h"

namespace zo::test {

// The face at 320 x 240 in format 1, drawn over one colour.
struct RenderedFrame {
    ImageContext picture{};
    RenderedFrame(const FaceRig& face, const FaceFrame& frame, uint8_t red = 0, uint8_t green = 0,
                  uint8_t blue = 0) {
        EXPECT_TRUE(pictureCreate(&picture, 320, 240, kFormatBgr24));
        Rasterizer rasterizer(&picture);
        rasterizer.Clear(red, green, blue);
        face.Render(frame, rasterizer, true);
    }
    ~RenderedFrame() { pictureFree(&picture); }
    RenderedFrame(const RenderedFrame&) = delete;
    RenderedFrame& operator=(const RenderedFrame&) = delete;

    // The pixel at (x, y): blue, green, red.
    const uint8_t* At(int x, int y) const {
        return picture.pixels + y * picture.stride + x * picture.bytesPerPixel;
    }
    // Pixels of the box around (cx, cy) that `test` picks.
    int Count(float cx, float cy, float halfWidth, float halfHeight,
              const std::function<bool(const uint8_t*)>& test) const {
        int count = 0;
        for (int y = int(cy - halfHeight); y <= int(cy + halfHeight); ++y) {
            for (int x = int(cx - halfWidth); x <= int(cx + halfWidth); ++x) {
                count += test(At(x, y)) ? 1 : 0;
            }
        }
        return count;
    }
};

}  // namespace zo::test
