#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace zo::demo {

struct Vec {
    float x = 0.0f;
    float y = 0.0f;
};

// Straight (not premultiplied) colour, each channel 0 to 1.
struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

Colour Scale(Colour c, float factor);  // colour channels only
Colour Mix(Colour a, Colour b, float t);
Colour WithAlpha(Colour c, float a);

// A picture to paint cartoon shapes into, with smooth (anti-aliased) edges:
// each shape covers a pixel by how far the pixel's centre lies inside its
// outline, over a one-pixel feather.
class Canvas {
public:
    Canvas(int width, int height, Colour fill);

    int width() const { return width_; }
    int height() const { return height_; }
    Colour At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }

    using Shader = std::function<Colour(Vec)>;

    // Paints the inside of a closed outline ("over" blending).
    void Fill(const std::vector<Vec>& outline, const Shader& shader, float feather = 1.0f);
    void Fill(const std::vector<Vec>& outline, Colour colour, float feather = 1.0f);
    // Takes the alpha away inside a closed outline (holes the eyes show through).
    void Erase(const std::vector<Vec>& outline, float feather = 1.0f);
    // Paints a line along the points whose width runs from `startWidth` to
    // `endWidth`, with round ends.
    void Stroke(const std::vector<Vec>& path, float startWidth, float endWidth, Colour colour);
    // A soft round glow, strongest at the centre and gone at the radii.
    void Glow(Vec centre, float rx, float ry, Colour colour);

    // Bytes for a picture entry: blue, green, red (and alpha when `alpha`).
    std::vector<uint8_t> Bgr(bool alpha) const;
    // This canvas painted over another of the same size.
    Canvas Over(const Canvas& below) const;
    // A copy reduced by a whole factor, averaging each block of pixels.
    Canvas Reduced(int factor) const;

private:
    void Blend(int x, int y, Colour c, float coverage);

    int width_;
    int height_;
    std::vector<Colour> pixels_;
};

// Shapes as closed outlines.
std::vector<Vec> Ellipse(Vec centre, float rx, float ry, int segments = 64, float rotation = 0.0f);
// A smooth closed curve through the points (Catmull-Rom), `steps` per span.
std::vector<Vec> SmoothClosed(const std::vector<Vec>& points, int steps = 8);
// A smooth open curve through the points.
std::vector<Vec> SmoothOpen(const std::vector<Vec>& points, int steps = 8);
// A parabola from a through m (at its middle) to b.
std::vector<Vec> Arc(Vec a, Vec m, Vec b, int steps = 16);

}  // namespace zo::demo
