/*
 * Implements a float RGBA raster for drawing demo pictures. Shapes arrive as point lists: polygons
 * for Fill and Erase, polylines for Stroke. Each pixel in the shape's clipped bounding box is
 * sampled at its centre, and the resulting anti-aliased coverage goes to Blend, which composites
 * "over" with non-premultiplied colours. Free helpers build outlines (ellipses, Catmull-Rom
 * smoothing, arcs) and adjust colours. A finished canvas can be laid over another,
 * box-downsampled, or exported as B,G,R(,A) bytes.
 */
#include "tools/make-demo-assets/Canvas.h"

#include <algorithm>
#include <cmath>

namespace zo::demo {

namespace {

constexpr float kPi = 3.14159265f;

// Projects p onto segment ab, clamps the parameter to [0, 1], stores it in *along and returns the
// distance to that closest point. With a=(0,0), b=(10,0) and p=(13,4), t clamps from 1.3 to 1 and
// the distance is 5. A zero-length segment measures to a.
float SegmentDistance(Vec p, Vec a, Vec b, float* along) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    *along = t;
    return std::hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
}

// Inclusive pixel bounds; x0 > x1 or y0 > y1 means nothing to visit.
struct Box {
    int x0, y0, x1, y1;
};

// Grows the points' extent by margin and clips it to the canvas. An empty list, or points wholly
// off the canvas, give an inverted box, so callers' loops do nothing.
Box BoundsOf(const std::vector<Vec>& points, float margin, int width, int height) {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const Vec& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {std::max(0, static_cast<int>(std::floor(minX - margin))),
            std::max(0, static_cast<int>(std::floor(minY - margin))),
            std::min(width - 1, static_cast<int>(std::ceil(maxX + margin))),
            std::min(height - 1, static_cast<int>(std::ceil(maxY + margin)))};
}

// How much of the pixel whose centre is p lies inside the outline.
float Coverage(const std::vector<Vec>& outline, Vec p, float feather) {
    // Combines an even-odd crossing test for inside/outside with the distance to the nearest edge.
    bool inside = false;
    float nearest = 1e9f;
    const std::size_t n = outline.size();
    // j trails i, pairing each vertex with the one before it, including last with first, so the
    // polygon is closed.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec a = outline[i];
        const Vec b = outline[j];
        // The crossing test for a ray running right from p. The division only happens when the
        // edge straddles p.y, so b.y never equals a.y there.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
        // Only edges within the feather change the coverage.
        if (p.x < std::min(a.x, b.x) - feather || p.x > std::max(a.x, b.x) + feather ||
            p.y < std::min(a.y, b.y) - feather || p.y > std::max(a.y, b.y) + feather) {
            // Far from every edge, nearest stays huge and the clamp below gives exactly 1 inside
            // or 0 outside.
            continue;
        }
        float along = 0.0f;
        nearest = std::min(nearest, SegmentDistance(p, a, b, &along));
    }
    const float signedDistance = inside ? nearest : -nearest;
    // Coverage is 0.5 on the edge and reaches 1 at half the feather inside. With feather 2, a
    // point 0.5 inside gets 0.75.
    return std::clamp(0.5f + signedDistance / feather, 0.0f, 1.0f);
}

// Uniform Catmull-Rom between p1 and p2, with p0 and p3 as the outer controls. t=0 returns p1 and
// t=1 returns p2.
Vec CatmullRom(Vec p0, Vec p1, Vec p2, Vec p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    auto axis = [&](float a, float b, float c, float d) {
        return 0.5f * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                       (-a + 3 * b - 3 * c + d) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

}  // namespace

// Scales RGB and clamps each channel to [0, 1]; alpha is kept.
Colour Scale(Colour c, float factor) {
    return {std::clamp(c.r * factor, 0.0f, 1.0f), std::clamp(c.g * factor, 0.0f, 1.0f),
            std::clamp(c.b * factor, 0.0f, 1.0f), c.a};
}
// Linear blend of all four channels; t is not clamped.
Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}
Colour WithAlpha(Colour c, float a) {
    c.a = a;
    return c;
}

// Pixels are row-major at index y * width + x, all starting as fill.
Canvas::Canvas(int width, int height, Colour fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), fill) {}

// Source-over compositing with coverage scaling the source alpha. Source alpha 0.5 over an opaque
// pixel gives alpha 1 and a colour halfway between the two. There is no bounds check, so x and y
// must lie on the canvas.
void Canvas::Blend(int x, int y, Colour c, float coverage) {
    const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0.0f) {
        return;
    }
    Colour& d = pixels_[static_cast<std::size_t>(y * width_ + x)];
    const float outA = a + d.a * (1.0f - a);
    if (outA <= 0.0f) {
        return;
    }
    // Weights each side by its share of outA, so stored colours stay non-premultiplied.
    auto channel = [&](float s, float t) { return (s * a + t * d.a * (1.0f - a)) / outA; };
    d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), outA};
}

// Fewer than three points draw nothing. The margin of feather + 1 takes in the soft edge outside
// the outline.
void Canvas::Fill(const std::vector<Vec>& outline, const Shader& shader, float feather) {
    if (outline.size() < 3) {
        return;
    }
    const Box box = BoundsOf(outline, feather + 1.0f, width_, height_);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const Vec p = {x + 0.5f, y + 0.5f};
            const float coverage = Coverage(outline, p, feather);
            if (coverage > 0.0f) {
                // The shader runs only where the pixel is at least partly covered.
                Blend(x, y, shader(p), coverage);
            }
        }
    }
}

void Canvas::Fill(const std::vector<Vec>& outline, Colour colour, float feather) {
    Fill(
        outline, [colour](Vec) { return colour; }, feather);
}

// Scales alpha by 1 - coverage and leaves RGB alone, so fully covered pixels become transparent.
void Canvas::Erase(const std::vector<Vec>& outline, float feather) {
    if (outline.size() < 3) {
        return;
    }
    const Box box = BoundsOf(outline, feather + 1.0f, width_, height_);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const float coverage = Coverage(outline, {x + 0.5f, y + 0.5f}, feather);
            pixels_[static_cast<std::size_t>(y * width_ + x)].a *= 1.0f - coverage;
        }
    }
}

// Width changes linearly from startWidth to endWidth by arc length. A single-point path draws a
// dot of diameter startWidth.
void Canvas::Stroke(const std::vector<Vec>& path, float startWidth, float endWidth, Colour colour) {
    if (path.empty()) {
        return;
    }
    const Box box = BoundsOf(path, std::max(startWidth, endWidth) + 2.0f, width_, height_);
    // Widths along the path by the length walked.
    std::vector<float> at(path.size(), 0.0f);
    // at[i] is the path length from the first point to point i.
    for (std::size_t i = 1; i < path.size(); ++i) {
        at[i] = at[i - 1] + std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    }
    // The floor keeps zero-length paths from dividing by zero.
    const float total = std::max(at.back(), 1e-3f);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const Vec p = {x + 0.5f, y + 0.5f};
            float best = 0.0f;
            // The `i == 0` term lets a single-point path run once, with a and b equal, and then
            // break.
            for (std::size_t i = 0; i + 1 < path.size() || i == 0; ++i) {
                const Vec a = path[i];
                const Vec b = path.size() > 1 ? path[i + 1] : path[i];
                const float reach = 0.5f * std::max(startWidth, endWidth) + 1.0f;
                if (p.x < std::min(a.x, b.x) - reach || p.x > std::max(a.x, b.x) + reach ||
                    p.y < std::min(a.y, b.y) - reach || p.y > std::max(a.y, b.y) + reach) {
                    if (path.size() == 1) {
                        break;
                    }
                    continue;
                }
                float along = 0.0f;
                const float d = SegmentDistance(p, a, b, &along);
                // Arc length at the closest point on this segment, used to pick the local width.
                const float walked = at[i] + along * (path.size() > 1 ? at[i + 1] - at[i] : 0.0f);
                const float half = 0.5f * (startWidth + (endWidth - startWidth) * walked / total);
                // Coverage is full up to half - 0.5 from the line and fades to zero at half + 0.5.
                // With width 4, d=1.5 gives 1, d=2 gives 0.5, and d=2.5 gives 0. Taking the
                // maximum over segments keeps joins from being blended twice.
                best = std::max(best, std::clamp(0.5f + half - d, 0.0f, 1.0f));
                if (path.size() == 1) {
                    break;
                }
            }
            if (best > 0.0f) {
                Blend(x, y, colour, best);
            }
        }
    }
}

// Soft elliptical spot: coverage (1 - r²)² is 1 at the centre, 0.5625 at half radius and 0 at the
// rim.
void Canvas::Glow(Vec centre, float rx, float ry, Colour colour) {
    const std::vector<Vec> box = {{centre.x - rx, centre.y - ry}, {centre.x + rx, centre.y + ry}};
    const Box b = BoundsOf(box, 1.0f, width_, height_);
    for (int y = b.y0; y <= b.y1; ++y) {
        for (int x = b.x0; x <= b.x1; ++x) {
            const float dx = (x + 0.5f - centre.x) / rx;
            const float dy = (y + 0.5f - centre.y) / ry;
            const float r2 = dx * dx + dy * dy;
            if (r2 < 1.0f) {
                const float falloff = (1.0f - r2) * (1.0f - r2);
                Blend(x, y, colour, falloff);
            }
        }
    }
}

// Writes bytes in the order B, G, R, then A if asked, pixel by pixel in row order. Each clamped
// channel is rounded to 0..255, so 0.5 becomes 128.
std::vector<uint8_t> Canvas::Bgr(bool alpha) const {
    std::vector<uint8_t> out;
    out.reserve(pixels_.size() * (alpha ? 4 : 3));
    auto byte = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (const Colour& c : pixels_) {
        out.push_back(byte(c.b));
        out.push_back(byte(c.g));
        out.push_back(byte(c.r));
        if (alpha) {
            out.push_back(byte(c.a));
        }
    }
    return out;
}

// Composites this canvas at full coverage onto a copy of below. The loops use this canvas's size
// but index the copy, so below must be at least as wide and tall.
Canvas Canvas::Over(const Canvas& below) const {
    Canvas out = below;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            out.Blend(x, y, At(x, y), 1.0f);
        }
    }
    return out;
}

// Each output pixel averages a factor × factor block, dropping leftover rows and columns. Colours
// are weighted by alpha, so one opaque red pixel among three transparent ones gives red at alpha
// 0.25. The 1e-6 floor turns a fully transparent block into colour 0 instead of dividing by zero.
Canvas Canvas::Reduced(int factor) const {
    Canvas out(width_ / factor, height_ / factor, {});
    const float n = static_cast<float>(factor * factor);
    for (int y = 0; y < out.height_; ++y) {
        for (int x = 0; x < out.width_; ++x) {
            Colour sum{0, 0, 0, 0};
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const Colour c = At(x * factor + i, y * factor + j);
                    sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
                }
            }
            const float a = std::max(sum.a, 1e-6f);
            out.pixels_[static_cast<std::size_t>(y * out.width_ + x)] = {sum.r / a, sum.g / a,
                                                                         sum.b / a, sum.a / n};
        }
    }
    return out;
}

// Places points evenly in angle, starting at angle 0, then rotates them by rotation radians about
// the centre. The first point is not repeated at the end.
std::vector<Vec> Ellipse(Vec centre, float rx, float ry, int segments, float rotation) {
    std::vector<Vec> out;
    const float c = std::cos(rotation), s = std::sin(rotation);
    for (int i = 0; i < segments; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
        const float x = rx * std::cos(angle), y = ry * std::sin(angle);
        out.push_back({centre.x + x * c - y * s, centre.y + x * s + y * c});
    }
    return out;
}

// Emits steps points per input point, wrapping neighbours round, so n points give n × steps
// outputs that pass through every input point.
std::vector<Vec> SmoothClosed(const std::vector<Vec>& points, int steps) {
    std::vector<Vec> out;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        for (int s = 0; s < steps; ++s) {
            out.push_back(CatmullRom(points[(i + n - 1) % n], points[i], points[(i + 1) % n],
                                     points[(i + 2) % n],
                                     static_cast<float>(s) / static_cast<float>(steps)));
        }
    }
    return out;
}

// Endpoints stand in for the missing outer controls. Because t never reaches 1 inside the loop,
// the last point is appended, giving (n - 1) × steps + 1 points.
std::vector<Vec> SmoothOpen(const std::vector<Vec>& points, int steps) {
    std::vector<Vec> out;
    const std::size_t n = points.size();
    if (n < 2) {
        return points;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vec p0 = i == 0 ? points[0] : points[i - 1];
        const Vec p3 = i + 2 < n ? points[i + 2] : points[n - 1];
        for (int s = 0; s < steps; ++s) {
            out.push_back(CatmullRom(p0, points[i], points[i + 1], p3,
                                     static_cast<float>(s) / static_cast<float>(steps)));
        }
    }
    out.push_back(points.back());
    return out;
}

// Returns steps + 1 points from a to b, offset by the bulge 4t(1 - t), which is 1 at t = 0.5. The
// middle point therefore lands on m, tracing a parabola through a, m and b.
std::vector<Vec> Arc(Vec a, Vec m, Vec b, int steps) {
    std::vector<Vec> out;
    const Vec mid = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float bulge = 4.0f * t * (1.0f - t);
        out.push_back({a.x + (b.x - a.x) * t + (m.x - mid.x) * bulge,
                       a.y + (b.y - a.y) * t + (m.y - mid.y) * bulge});
    }
    return out;
}

}  // namespace zo::demo
