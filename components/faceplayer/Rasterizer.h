#pragma once

#include <cstdint>

#include "picture/ImageContext.h"

namespace zo {

// A corner of a triangle for the rasterizer: position in target pixels (the
// centre of pixel (i, j) is at (i + 0.5, j + 0.5)), texture position in texels
// of the texture (its top-left corner is (0, 0), its bottom-right corner
// (width, height)), and a colour that multiplies the texture, each channel
// 0 to 1 (alpha included).
struct RasterVertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float alpha = 1.0f;
};

// How a triangle's texture is read.
struct RasterTexture {
    // Format 0 (its alpha blends) or 1 (opaque); null draws the vertex colour alone.
    const ImageContext* picture = nullptr;
    // Bilinear filtering when set, else the nearest texel. Outside the picture
    // the edge texels repeat.
    bool smooth = true;
};

// Draws textured, alpha-blended triangles into a picture of format 0 (blue,
// green, red, alpha) or 1 (blue, green, red). Texture coordinates and colours
// are interpolated linearly over the screen, which is right for the flat,
// screen-facing meshes of a face.
//
// Edges are placed with 1/16-pixel precision and a pixel is drawn when its
// centre lies inside the triangle; a centre exactly on an edge belongs to the
// triangle only when that edge is a top or a left edge. Triangles sharing an
// edge therefore cover every pixel along it exactly once: no gaps and no
// double blending. Either winding is drawn.
//
// Blending is "over": colour = source × a + target × (1 − a), where a is the
// texel's alpha times the interpolated alpha; in format 0 targets the target's
// alpha becomes a + alpha × (1 − a).
class Rasterizer {
public:
    // The target must stay alive and keep its size while the rasterizer is used.
    // A target of another format, or without pixels, draws nothing.
    explicit Rasterizer(ImageContext* target);

    // Fills the whole target with one colour (alpha 255 in format 0 targets).
    void Clear(uint8_t red, uint8_t green, uint8_t blue);

    // Draws one triangle. Triangles with a corner that is not finite or lies
    // more than a million pixels away are dropped, as are degenerate ones.
    void DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                      const RasterTexture& texture);

private:
    ImageContext* target_;
    bool usable_;
};

}  // namespace zo
