/*
 * Draws textured, alpha-blended triangles into blue-green-red pictures with or without alpha, and
 * can fill a picture with one colour. DrawTriangle drops corners it cannot use and snaps the rest
 * to 1/16 pixel. It makes the winding positive and builds three exact integer edge functions,
 * which cut each row of the bounding box down to the columns whose centres lie inside. Texture
 * coordinates and colours are linear planes built from the same snapped corners, stepped once per
 * column. Each pixel samples the texture (nearest or bilinear, edges clamped) or plain white,
 * multiplies it by the vertex colour and blends it over the target. Whether the target is usable
 * is decided once, in the constructor.
 */
#include "components/faceplayer/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "picture/PictureRoutines.h"

namespace zo {

namespace {

// Positions are snapped to 1/16 pixel (28.4 fixed point); edge functions are
// evaluated exactly in 64-bit integers at pixel centres.
constexpr int kSubBits = 4;
constexpr int64_t kSub = 1 << kSubBits;
// 2^20 pixels is 2^24 sixteenths, so corner differences stay under 2^25 and the products in the
// edge functions stay far below 2^63.
constexpr float kFarthest = 1048576.0f;  // a million pixels: products stay in 64 bits

struct FixedPoint {
    int64_t x;
    int64_t y;
};

// Rounds to the nearest sixteenth: x = 2.44 gives 39.04, so 39, which is 2.4375 pixels.
FixedPoint Snap(const RasterVertex& v) {
    return {std::llround(static_cast<double>(v.x) * kSub),
            std::llround(static_cast<double>(v.y) * kSub)};
}

// The texture coordinates are checked too, because Sample casts their floor to int.
bool Usable(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < kFarthest &&
           std::fabs(v.y) < kFarthest && std::isfinite(v.u) && std::isfinite(v.v);
}

// One edge from p to q, with the triangle on the side where the function is
// positive. `bias` is -1 for edges that do not own the pixel centres on them.
struct Edge {
    int64_t stepX;   // change of the function for one pixel to the right
    int64_t stepY;   // change for one pixel down
    int64_t origin;  // value at the centre of pixel (0, 0)
    int64_t bias;

    // E is the cross product of the edge with the point. Once the triangle's area is positive, E
    // is positive on the interior side of all three edges.
    Edge(FixedPoint p, FixedPoint q) {
        const int64_t dx = q.x - p.x;
        const int64_t dy = q.y - p.y;
        // E(P) = dx * (P.y - p.y) - dy * (P.x - p.x), P in 1/16 pixels.
        stepX = -dy * kSub;
        stepY = dx * kSub;
        const int64_t centre = kSub / 2;
        // Pixel (0, 0) has its centre at (8, 8) sixteenths.
        origin = dx * (centre - p.y) - dy * (centre - p.x);
        // With the winding made positive, left edges run upwards and top edges
        // run to the right along a row.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        // A bias of -1 turns the test E >= 0 into E >= 1. A centre that lies exactly on a right or
        // bottom edge is then left to the neighbouring triangle.
        bias = topLeft ? 0 : -1;
    }

    // Narrows [first, last] to the pixels of row `row` on the inner side.
    void Clip(int64_t row, int64_t& first, int64_t& last) const {
        const int64_t start = origin + stepY * row + bias;  // value at column 0
        // For a horizontal edge the value is the same along the whole row. The row is either kept
        // whole or emptied by making last less than first.
        if (stepX == 0) {
            if (start < 0) {
                last = first - 1;
            }
            return;
        }
        if (stepX > 0) {
            // start + stepX * x >= 0  <=>  x >= ceil(-start / stepX)
            const int64_t need = -start;
            // Integer division truncates toward zero, so each sign needs its own formula to get
            // the ceiling. With start = -5 and stepX = 16, lowest = 20 / 16 = 1. With start = 20,
            // lowest = -(20 / 16) = -1, and column -1 gives 4 >= 0.
            const int64_t lowest = need <= 0 ? -((-need) / stepX) : (need + stepX - 1) / stepX;
            first = std::max(first, lowest);
        } else {
            // start + stepX * x >= 0  <=>  x <= floor(start / -stepX)
            const int64_t down = -stepX;
            // Gives the floor for either sign. With start = -5 and down = 16, highest = -(20 / 16)
            // = -1, and column -1 gives -5 + 16 = 11 >= 0.
            const int64_t highest = start >= 0 ? start / down : -((-start + down - 1) / down);
            last = std::min(last, highest);
        }
    }
};

// An attribute as a plane over the screen.
struct Plane {
    float atOrigin;  // value at the centre of pixel (0, 0)
    float dx;
    float dy;

    float At(float x, float y) const { return atOrigin + dx * x + dy * y; }
};

Plane MakePlane(float value0, float value1, float value2, float x0, float y0, float e1x, float e1y,
                float e2x, float e2y, float inverseArea) {
    const float d1 = value1 - value0;
    const float d2 = value2 - value0;
    Plane plane;
    // Cramer's rule solves for the gradient (dx, dy) whose dot products with the edges e1 and e2
    // give the value changes d1 and d2.
    plane.dx = (d1 * e2y - d2 * e1y) * inverseArea;
    plane.dy = (d2 * e1x - d1 * e2x) * inverseArea;
    // Moves the reference point from corner 0 to the centre of pixel (0, 0) at (0.5, 0.5), so At
    // takes plain pixel indices.
    plane.atOrigin = value0 + plane.dx * (0.5f - x0) + plane.dy * (0.5f - y0);
    return plane;
}

struct Texel {
    float blue;
    float green;
    float red;
    float alpha;
};

// Clamping makes coordinates outside the picture repeat its edge texels.
const uint8_t* TexelAt(const ImageContext& picture, int x, int y) {
    x = std::clamp(x, 0, picture.width - 1);
    y = std::clamp(y, 0, picture.height - 1);
    return picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.stride +
           static_cast<std::ptrdiff_t>(x) * picture.bytesPerPixel;
}

Texel ReadTexel(const uint8_t* p, bool hasAlpha) {
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
            hasAlpha ? static_cast<float>(p[3]) : 255.0f};
}

Texel Sample(const ImageContext& picture, bool smooth, float u, float v) {
    const bool hasAlpha = picture.format == kFormatBgra32;
    if (!smooth) {
        return ReadTexel(
            TexelAt(picture, static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v))),
            hasAlpha);
    }
    // Texel centres sit at half-integers. With u = 3.5, su is 3.0 and wx is 0, so texel 3 is read
    // exactly. This is what lets a 1:1 mapping reproduce the picture in smooth mode. With u = 3.75
    // the result is three quarters of texel 3 and one quarter of texel 4.
    const float su = u - 0.5f;
    const float sv = v - 0.5f;
    const float fu = std::floor(su);
    const float fv = std::floor(sv);
    const int x = static_cast<int>(fu);
    const int y = static_cast<int>(fv);
    const float wx = su - fu;
    const float wy = sv - fv;
    const Texel t00 = ReadTexel(TexelAt(picture, x, y), hasAlpha);
    const Texel t10 = ReadTexel(TexelAt(picture, x + 1, y), hasAlpha);
    const Texel t01 = ReadTexel(TexelAt(picture, x, y + 1), hasAlpha);
    const Texel t11 = ReadTexel(TexelAt(picture, x + 1, y + 1), hasAlpha);
    auto mix = [&](float a, float b, float c, float d) {
        const float top = a + (b - a) * wx;
        const float bottom = c + (d - c) * wx;
        return top + (bottom - top) * wy;
    };
    return {mix(t00.blue, t10.blue, t01.blue, t11.blue),
            mix(t00.green, t10.green, t01.green, t11.green),
            mix(t00.red, t10.red, t01.red, t11.red),
            mix(t00.alpha, t10.alpha, t01.alpha, t11.alpha)};
}

uint8_t ToByte(float value) {
    // After the clamp the value is non-negative, so adding 0.5 before truncating rounds to
    // nearest: 124.6 gives 125.
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

// The format and pixels are checked only here, so the target must not change afterwards.
Rasterizer::Rasterizer(ImageContext* target)
    : target_(target),
      usable_(target != nullptr && pictureHasPixels(target) &&
              (target->format == kFormatBgra32 || target->format == kFormatBgr24)) {}

void Rasterizer::Clear(uint8_t red, uint8_t green, uint8_t blue) {
    if (!usable_) {
        return;
    }
    const int bpp = target_->bytesPerPixel;
    for (int y = 0; y < target_->height; ++y) {
        uint8_t* p = target_->pixels + static_cast<std::ptrdiff_t>(y) * target_->stride;
        for (int x = 0; x < target_->width; ++x, p += bpp) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
            if (bpp == 4) {
                p[3] = 255;
            }
        }
    }
}

void Rasterizer::DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                              const RasterTexture& texture) {
    if (!usable_ || !Usable(a) || !Usable(b) || !Usable(c)) {
        return;
    }
    const RasterVertex* v[3] = {&a, &b, &c};
    FixedPoint p[3] = {Snap(a), Snap(b), Snap(c)};
    // Twice the signed area, in 1/256 square pixels.
    int64_t area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (area == 0) {
        return;
    }
    // Swapping two corners, along with their vertices, makes the winding positive. Both windings
    // then share one set of edge tests.
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    const Edge edges[3] = {Edge(p[0], p[1]), Edge(p[1], p[2]), Edge(p[2], p[0])};

    // Rows and columns whose centres may lie inside, clipped to the target.
    const int64_t minX = std::min({p[0].x, p[1].x, p[2].x});
    const int64_t maxX = std::max({p[0].x, p[1].x, p[2].x});
    const int64_t minY = std::min({p[0].y, p[1].y, p[2].y});
    const int64_t maxY = std::max({p[0].y, p[1].y, p[2].y});
    // Pixel i has its centre at 16i + 8 sixteenths, so the shift picks the first row whose centre
    // can be at or beyond minY. For minY = 40 that is row 2, whose centre is at 40. Rows that come
    // out too wide are trimmed by the edge clips.
    const int64_t firstRow = std::max<int64_t>(0, (minY - kSub / 2) >> kSubBits);
    const int64_t lastRow = std::min<int64_t>(target_->height - 1, (maxY - kSub / 2) >> kSubBits);
    const int64_t firstColumn = std::max<int64_t>(0, (minX - kSub / 2) >> kSubBits);
    const int64_t lastColumn = std::min<int64_t>(target_->width - 1, (maxX - kSub / 2) >> kSubBits);
    if (firstRow > lastRow || firstColumn > lastColumn) {
        return;
    }

    // Attribute planes from the snapped positions, so that they agree with the edges.
    const float x0 = static_cast<float>(p[0].x) / kSub;
    const float y0 = static_cast<float>(p[0].y) / kSub;
    const float e1x = static_cast<float>(p[1].x - p[0].x) / kSub;
    const float e1y = static_cast<float>(p[1].y - p[0].y) / kSub;
    const float e2x = static_cast<float>(p[2].x - p[0].x) / kSub;
    const float e2y = static_cast<float>(p[2].y - p[0].y) / kSub;
    // This is not zero, because area was checked on the same snapped integers.
    const float inverseArea = 1.0f / (e1x * e2y - e1y * e2x);
    auto plane = [&](float RasterVertex::*field) {
        return MakePlane(v[0]->*field, v[1]->*field, v[2]->*field, x0, y0, e1x, e1y, e2x, e2y,
                         inverseArea);
    };
    const Plane u = plane(&RasterVertex::u);
    const Plane tv = plane(&RasterVertex::v);
    const Plane red = plane(&RasterVertex::red);
    const Plane green = plane(&RasterVertex::green);
    const Plane blue = plane(&RasterVertex::blue);
    const Plane alpha = plane(&RasterVertex::alpha);

    // A null or empty texture, or one in another format, falls back to white, so only the vertex
    // colour is drawn.
    const ImageContext* picture = texture.picture != nullptr && pictureHasPixels(texture.picture) &&
                                          (texture.picture->format == kFormatBgra32 ||
                                           texture.picture->format == kFormatBgr24)
                                      ? texture.picture
                                      : nullptr;
    const bool targetAlpha = target_->format == kFormatBgra32;
    const int bpp = target_->bytesPerPixel;

    for (int64_t row = firstRow; row <= lastRow; ++row) {
        int64_t first = firstColumn;
        int64_t last = lastColumn;
        for (const Edge& edge : edges) {
            edge.Clip(row, first, last);
        }
        if (first > last) {
            continue;
        }
        const float fy = static_cast<float>(row);
        // The planes are evaluated at the first covered column, then advanced by dx per pixel.
        const float fx = static_cast<float>(first);
        float su = u.At(fx, fy);
        float sv = tv.At(fx, fy);
        float sr = red.At(fx, fy);
        float sg = green.At(fx, fy);
        float sb = blue.At(fx, fy);
        float sa = alpha.At(fx, fy);
        uint8_t* out = target_->pixels + static_cast<std::ptrdiff_t>(row) * target_->stride +
                       static_cast<std::ptrdiff_t>(first) * bpp;
        for (int64_t x = first; x <= last; ++x, out += bpp) {
            Texel t = picture != nullptr ? Sample(*picture, texture.smooth, su, sv)
                                         : Texel{255.0f, 255.0f, 255.0f, 255.0f};
            // The texel's alpha (0..255) times the vertex alpha (0..1), scaled to 0..1. For
            // example, 128 × 0.5 gives about 0.251. A red of 250 then becomes 63, and a target
            // blue of 200 becomes 150.
            const float coverage = std::clamp(t.alpha * sa, 0.0f, 255.0f) * (1.0f / 255.0f);
            // Zero coverage leaves the target's bytes untouched.
            if (coverage > 0.0f) {
                const float keep = 1.0f - coverage;
                out[0] = ToByte(t.blue * std::clamp(sb, 0.0f, 1.0f) * coverage + out[0] * keep);
                out[1] = ToByte(t.green * std::clamp(sg, 0.0f, 1.0f) * coverage + out[1] * keep);
                out[2] = ToByte(t.red * std::clamp(sr, 0.0f, 1.0f) * coverage + out[2] * keep);
                if (targetAlpha) {
                    out[3] = ToByte(255.0f * coverage + out[3] * keep);
                }
            }
            su += u.dx;
            sv += tv.dx;
            sr += red.dx;
            sg += green.dx;
            sb += blue.dx;
            sa += alpha.dx;
        }
    }
}

}  // namespace zo
