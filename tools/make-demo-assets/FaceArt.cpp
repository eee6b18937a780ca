/*
 * Paints a face from a FaceStyle with no source artwork. LayoutFor turns the shape into pixel
 * proportions, and DrawFace derives the 52 control points from them before painting the face
 * picture back to front; the background and a square iris are drawn to their own canvases. The eye
 * openings are erased to transparency, and DrawEyesAtRest fills them from the same DrawnFace for a
 * still view. All drawing goes through the Canvas calls Fill, Stroke, Glow and Erase, over point
 * lists built by SmoothOpen, SmoothClosed, Arc, Ellipse and the local EllipseArc and Join.
 */
#include "tools/make-demo-assets/FaceArt.h"

#include <algorithm>
#include <cmath>

namespace zo::demo {

namespace {

constexpr float kPi = 3.14159265f;

// The proportions of a face, all in pixels of the 640 x 480 face picture.
struct Layout {
    float cx = 320;
    float top = 92;    // top of the forehead
    float earY = 238;  // where the outline meets the ears
    float eyeY = 232;  // eye corners
    float chinY = 418;
    float hw = 122;      // half the face's width at the ears
    float eyeSpan = 60;  // from the middle to each eye's centre
    float eyeWidth = 66;
    float eyeHeight = 34;
    float browY = 190;
    float noseTipY = 304;
    float lipLineY = 352;
    float mouthWidth = 84;
};

// Starts from the oval defaults and overrides width, chin, mouth and, for the square face, eye
// size. Brow, nose tip and lip line are then always recomputed from eyeY, so their initialisers in
// Layout never reach a caller. With eyeY 232 they come to 188, 304 and 352.
Layout LayoutFor(FaceShape shape) {
    Layout l;
    switch (shape) {
        case FaceShape::kOval:
            break;
        case FaceShape::kRound:
            l.hw = 134;
            l.chinY = 406;
            l.mouthWidth = 90;
            l.eyeSpan = 64;
            break;
        case FaceShape::kHeart:
            l.hw = 126;
            l.chinY = 416;
            l.mouthWidth = 78;
            break;
        case FaceShape::kSquare:
            l.hw = 128;
            l.chinY = 414;
            l.mouthWidth = 88;
            l.eyeWidth = 62;
            l.eyeHeight = 30;
            break;
    }
    l.browY = l.eyeY - 44;
    l.noseTipY = l.eyeY + 72;
    l.lipLineY = l.eyeY + 120;
    return l;
}

// The outline from the left ear under the chin to the right ear (points 0-16).
std::array<Vec, 17> Outline(const Layout& l, FaceShape shape) {
    // Theta runs from pi at i=0 to 0 at i=16. So point 0 is the left ear (cx - hw, earY), point 8
    // the chin (cx, chinY) and point 16 the right ear. The sine sets the depth below earY and the
    // shaped cosine the width. Oval pinches x by up to 6%; round raises |c| to the 0.8 power,
    // pushing the sides out; heart pinches by up to 20%; square uses the 0.6 power with a 12%
    // pinch. Oval at i=4: c=-0.707, s=0.707, x=-0.686, giving the point (236.3, 365.3).
    std::array<Vec, 17> out{};
    for (int i = 0; i <= 16; ++i) {
        const float theta = kPi * (1.0f - static_cast<float>(i) / 16.0f);
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        float x = c;
        switch (shape) {
            case FaceShape::kOval:
                x = c * (1.0f - 0.06f * s * s);
                break;
            case FaceShape::kRound:
                x = std::copysign(std::pow(std::fabs(c), 0.8f), c);
                break;
            case FaceShape::kHeart:
                x = c * (1.0f - 0.2f * s * s);
                break;
            case FaceShape::kSquare:
                x = std::copysign(std::pow(std::fabs(c), 0.6f), c) * (1.0f - 0.12f * s * s);
                break;
        }
        out[static_cast<std::size_t>(i)] = {l.cx + l.hw * x, l.earY + (l.chinY - l.earY) * s};
    }
    return out;
}

// Appends 11 forehead points on a half ellipse of half-width hw that reaches up to top. Because
// cos(phi) falls as k rises, they run from the right ear over to the left, so the ring closes back
// at point 0. The 28 points are then smoothed as one closed curve.
std::vector<Vec> HeadOutline(const Layout& l, const std::array<Vec, 17>& outline) {
    std::vector<Vec> points(outline.begin(), outline.end());
    for (int k = 1; k < 12; ++k) {  // the forehead, from the right ear over to the left
        const float phi = kPi * static_cast<float>(k) / 12.0f;
        points.push_back({l.cx + l.hw * std::cos(phi), l.earY - (l.earY - l.top) * std::sin(phi)});
    }
    return SmoothClosed(points, 6);
}

// An arc of an ellipse around (cx, cy) from angle a0 to a1 (radians, y up).
std::vector<Vec> EllipseArc(Vec centre, float rx, float ry, float a0, float a1, int steps) {
    // Returns steps + 1 points, including both ends. Positive angles lie above the centre because
    // the sine is subtracted. The hair calls pass a0 just past pi and a1 just below 0, so those
    // arcs start a little under the left side, go over the top and end a little under the right
    // side.
    std::vector<Vec> out;
    for (int i = 0; i <= steps; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(steps);
        out.push_back({centre.x + rx * std::cos(a), centre.y - ry * std::sin(a)});
    }
    return out;
}

// Takes a by value so the result can be built by appending to it. It closes an outer arc with a
// hairline that runs back the other way.
std::vector<Vec> Join(std::vector<Vec> a, const std::vector<Vec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only long and bob hair have a part behind the head; every other style draws nothing here.
// DrawFace calls this first, so the ears and head cover it.
void DrawBackHair(Canvas& c, const FaceStyle& s, const Layout& l) {
    const Colour hair = s.hair;
    if (s.hair_style == HairStyle::kLong) {
        // Falls behind the shoulders on both sides, open below the chin for the neck.
        const std::vector<Vec> shape = SmoothClosed({{l.cx - l.hw - 30, l.earY - 70},
                                                     {l.cx - l.hw - 46, l.earY + 60},
                                                     {l.cx - l.hw - 44, 420},
                                                     {l.cx - l.hw - 20, 466},
                                                     {l.cx - l.hw + 40, 462},
                                                     {l.cx - 60, l.chinY - 40},
                                                     {l.cx + 60, l.chinY - 40},
                                                     {l.cx + l.hw - 40, 462},
                                                     {l.cx + l.hw + 20, 466},
                                                     {l.cx + l.hw + 44, 420},
                                                     {l.cx + l.hw + 46, l.earY + 60},
                                                     {l.cx + l.hw + 30, l.earY - 70},
                                                     {l.cx + l.hw * 0.6f, l.top - 26},
                                                     {l.cx, l.top - 34},
                                                     {l.cx - l.hw * 0.6f, l.top - 26}},
                                                    8);
        // The shade swings between 0.68 and 0.88 of the hair colour as x changes, giving vertical
        // streaks about 52 px apart.
        c.Fill(shape, [&](Vec p) { return Scale(hair, 0.78f + 0.1f * std::sin(p.x * 0.12f)); });
    } else if (s.hair_style == HairStyle::kBob) {
        const std::vector<Vec> shape = SmoothClosed({{l.cx - l.hw - 34, l.earY - 60},
                                                     {l.cx - l.hw - 40, l.chinY - 40},
                                                     {l.cx - l.hw - 8, l.chinY - 14},
                                                     {l.cx, l.chinY - 70},
                                                     {l.cx + l.hw + 8, l.chinY - 14},
                                                     {l.cx + l.hw + 40, l.chinY - 40},
                                                     {l.cx + l.hw + 34, l.earY - 60},
                                                     {l.cx + l.hw * 0.6f, l.top - 24},
                                                     {l.cx, l.top - 30},
                                                     {l.cx - l.hw * 0.6f, l.top - 24}},
                                                    8);
        c.Fill(shape, Scale(hair, 0.8f));
    }
}

void DrawFrontHair(Canvas& c, const FaceStyle& s, const Layout& l) {
    const Colour hair = s.hair;
    const Colour shine = WithAlpha(Mix(hair, {1, 1, 1, 1}, 0.35f), 0.55f);
    const Colour dark = WithAlpha(Scale(hair, 0.7f), 0.8f);
    const Vec crown = {l.cx, l.earY - 10};
    // The value t is 0 at the top of the forehead and 1 at ear level, clamped outside that band.
    // The scale therefore runs from 1.08 down to 0.83.
    auto shaded = [&](Vec p) {
        // Lighter towards the crown, as if lit from above.
        const float t = std::clamp((p.y - l.top) / (l.earY - l.top), 0.0f, 1.0f);
        return Scale(hair, 1.08f - 0.25f * t);
    };
    switch (s.hair_style) {
        case HairStyle::kNone:
            return;
        case HairStyle::kLong: {
            const auto outer =
                EllipseArc(crown, l.hw + 18, l.earY - l.top + 30, kPi * 1.08f, -kPi * 0.08f, 40);
            // Reversed below: from the right temple back to the left, a fringe swept to the left.
            const auto line = SmoothOpen({{l.cx + l.hw + 6, l.earY + 30},
                                          {l.cx + l.hw - 6, l.earY - 40},
                                          {l.cx + l.hw * 0.45f, l.top + 52},
                                          {l.cx - 6, l.top + 44},
                                          {l.cx - l.hw * 0.5f, l.top + 78},
                                          {l.cx - l.hw + 6, l.eyeY - 34},
                                          {l.cx - l.hw - 8, l.earY + 30}},
                                         8);
            // Outer arc runs left to right; close it through the hairline right to left.
            c.Fill(Join(outer, line), shaded);
            // Five strands with k from 0 to 1. Each one starts further left and lower than the one
            // before, sweeping from the upper right down to the left.
            for (int i = 0; i < 5; ++i) {
                const float k = static_cast<float>(i) / 4.0f;
                c.Stroke(SmoothOpen({{l.cx + l.hw * (0.7f - 0.3f * k), l.top - 10 + 6 * k},
                                     {l.cx + l.hw * (0.2f - 0.4f * k), l.top + 30 + 10 * k},
                                     {l.cx - l.hw * (0.3f + 0.5f * k), l.top + 70 + 25 * k}}),
                         2.5f, 1.0f, dark);
            }
            // Spans only 0.38 pi to 0.62 pi, a short stretch across the top of the crown, and is
            // stroked wide as a highlight.
            c.Stroke(
                EllipseArc(crown, l.hw - 10, l.earY - l.top + 12, kPi * 0.62f, kPi * 0.38f, 12),
                9.0f, 3.0f, shine);
            break;
        }
        case HairStyle::kCurly: {
            const auto outer =
                EllipseArc(crown, l.hw + 6, l.earY - l.top + 14, kPi * 1.04f, -kPi * 0.04f, 36);
            const auto line = SmoothOpen({{l.cx + l.hw - 2, l.earY - 20},
                                          {l.cx + l.hw - 14, l.earY - 60},
                                          {l.cx + l.hw * 0.5f, l.top + 40},
                                          {l.cx, l.top + 34},
                                          {l.cx - l.hw * 0.5f, l.top + 40},
                                          {l.cx - l.hw + 14, l.earY - 60},
                                          {l.cx - l.hw + 2, l.earY - 20}},
                                         8);
            c.Fill(Join(outer, line), shaded);
            // Tight curls along the edge and over the crown.
            for (std::size_t i = 0; i < outer.size(); i += 2) {
                c.Fill(Ellipse(outer[i], 13, 12, 20), shaded);
            }
            for (std::size_t i = 4; i + 4 < line.size(); i += 4) {
                c.Fill(Ellipse(line[i], 9, 8, 16), shaded);
            }
            // Draws four rows of eleven small arcs over the crown. Rows widen from 0.55 to 1.0 of
            // the 20 px spacing going down, and odd rows shift 6 px right. Because i % 2 is -1 for
            // negative odd i, odd columns left of the middle rise 4 px while those right of it
            // drop 4 px.
            for (int j = 0; j < 4; ++j) {
                for (int i = -5; i <= 5; ++i) {
                    const float y = l.top - 2 + 16.0f * j + 4.0f * static_cast<float>(i % 2);
                    const float spread = 1.0f - 0.15f * static_cast<float>(3 - j);
                    const Vec p = {l.cx + i * 20.0f * spread + 6.0f * static_cast<float>(j % 2), y};
                    c.Stroke(Arc({p.x - 6, p.y + 2}, {p.x, p.y - 5}, {p.x + 6, p.y + 2}, 6), 2.2f,
                             2.2f, WithAlpha(Scale(hair, 1.9f), 0.45f));
                }
            }
            break;
        }
        case HairStyle::kBob: {
            const auto outer =
                EllipseArc(crown, l.hw + 22, l.earY - l.top + 32, kPi * 1.05f, -kPi * 0.05f, 40);
            // Straight bangs just above the brows, and locks down the cheeks.
            const auto line = SmoothOpen({{l.cx + l.hw + 22, l.chinY - 44},
                                          {l.cx + l.hw - 8, l.chinY - 56},
                                          {l.cx + l.hw - 14, l.browY},
                                          {l.cx + l.hw * 0.5f, l.browY - 12},
                                          {l.cx, l.browY - 14},
                                          {l.cx - l.hw * 0.5f, l.browY - 12},
                                          {l.cx - l.hw + 14, l.browY},
                                          {l.cx - l.hw + 8, l.chinY - 56},
                                          {l.cx - l.hw - 22, l.chinY - 44}},
                                         8);
            c.Fill(Join(outer, line), shaded);
            // Nine cut lines, spaced 0.2 hw apart, run from 60 px above the brow line down to 16
            // px above it, stopping just short of the bangs' edge.
            for (int i = -4; i <= 4; ++i) {  // the cut of the bangs
                const float x = l.cx + static_cast<float>(i) * l.hw * 0.2f;
                c.Stroke({{x, l.browY - 60}, {x + 2, l.browY - 16}}, 1.5f, 1.5f, dark);
            }
            c.Stroke(EllipseArc(crown, l.hw + 2, l.earY - l.top + 18, kPi * 0.7f, kPi * 0.3f, 14),
                     10.0f, 10.0f, shine);
            break;
        }
        case HairStyle::kSideSwept: {
            const auto outer =
                EllipseArc(crown, l.hw + 10, l.earY - l.top + 26, kPi * 1.03f, -kPi * 0.03f, 36);
            const auto line = SmoothOpen({{l.cx + l.hw - 6, l.earY - 6},
                                          {l.cx + l.hw - 12, l.earY - 58},
                                          {l.cx + l.hw * 0.6f, l.top + 36},
                                          {l.cx + 10, l.top + 30},
                                          {l.cx - l.hw * 0.45f, l.top + 40},
                                          {l.cx - l.hw + 10, l.earY - 62},
                                          {l.cx - l.hw + 6, l.earY - 6}},
                                         8);
            c.Fill(Join(outer, line), shaded);
            // A quiff swept up and to the right.
            c.Fill(SmoothClosed({{l.cx - l.hw * 0.5f, l.top + 10},
                                 {l.cx, l.top - 30},
                                 {l.cx + l.hw * 0.7f, l.top - 22},
                                 {l.cx + l.hw * 0.85f, l.top + 10},
                                 {l.cx + l.hw * 0.2f, l.top + 20}},
                                8),
                   shaded);
            // Five strands with k from 0 to 1. Each starts a little further right and higher and
            // ends further right and lower, fanning out along the quiff.
            for (int i = 0; i < 5; ++i) {  // soft strands following the sweep
                const float k = static_cast<float>(i) / 4.0f;
                c.Stroke(SmoothOpen({{l.cx - l.hw * (0.55f - 0.1f * k), l.top + 28 - 6 * k},
                                     {l.cx - l.hw * (0.05f - 0.25f * k), l.top - 14 - 6 * k},
                                     {l.cx + l.hw * (0.45f + 0.3f * k), l.top - 4 + 8 * k}}),
                         1.5f, 0.5f, WithAlpha(Scale(hair, 0.8f), 0.45f));
            }
            c.Stroke(EllipseArc(crown, l.hw - 6, l.earY - l.top + 22, kPi * 0.6f, kPi * 0.35f, 12),
                     7.0f, 2.0f, shine);
            break;
        }
    }
}

// The six points starting at first form one eye's ring. The upper lid runs from ring[0] to ring[3]
// and the lower lid from ring[3] back to ring[0]. Erasing the smoothed ring cuts the opening to
// transparency, which the player fills with the eye. DrawFace must call this after the head fill,
// or the fill would paint over the hole.
void DrawEye(Canvas& c, const FaceStyle& s, const std::array<Vec, 52>& pt, int first, bool left) {
    std::vector<Vec> ring;
    for (int i = 0; i < 6; ++i) {
        ring.push_back(pt[static_cast<std::size_t>(first + i)]);
    }
    const Colour lash = Mix(Scale(s.hair, 0.4f), {0.08f, 0.05f, 0.05f, 1}, 0.6f);
    const Colour lid = WithAlpha(Scale(s.skin, 0.72f), 0.6f);
    c.Erase(SmoothClosed(ring, 8), 1.2f);
    const std::vector<Vec> upper = SmoothOpen({ring[0], ring[1], ring[2], ring[3]}, 8);
    const std::vector<Vec> lower = SmoothOpen({ring[3], ring[4], ring[5], ring[0]}, 8);
    // The outer corner is ring[0] for the left eye, ring[3] for the right.
    c.Stroke(upper, left ? 5.5f : 3.0f, left ? 3.0f : 5.5f, lash);
    c.Stroke(lower, 1.5f, 1.5f, lid);
    const Vec outer = left ? ring[0] : ring[3];
    const float out = left ? -1.0f : 1.0f;
    c.Stroke({outer, {outer.x + out * 9, outer.y - 6}}, 4.0f, 1.0f, lash);
    // The crease of the lid above the opening.
    std::vector<Vec> crease;
    // The crease is the upper lid moved 9 px up, with x unchanged.
    for (const Vec& p : upper) {
        crease.push_back({p.x, p.y - 9});
    }
    c.Stroke(crease, 2.0f, 2.0f, WithAlpha(Scale(s.skin, 0.8f), 0.45f));
}

// Builds both lips around the lip line, an arc from corner 48 through (cx, lipLineY) to corner 49.
// The upper lip is its top edge left to right, closed by the lip line reversed. The lower lip is
// the lip line left to right, closed by an edge from right to left that dips to lipLineY + 13.
// Each polygon is thus traversed one way round. For the oval, the corners are (278, 348) and (362,
// 348), and half is 42.
void DrawMouth(Canvas& c, const FaceStyle& s, const Layout& l, const std::array<Vec, 52>& pt) {
    const Vec left = pt[48];
    const Vec right = pt[49];
    const Vec line = {l.cx, l.lipLineY};
    const float half = 0.5f * (right.x - left.x);
    const std::vector<Vec> lipLine = Arc(left, line, right, 24);
    std::vector<Vec> upper = SmoothOpen({left,
                                         {l.cx - half * 0.45f, l.lipLineY - 12},
                                         {l.cx, l.lipLineY - 8},
                                         {l.cx + half * 0.45f, l.lipLineY - 12},
                                         right},
                                        8);
    std::vector<Vec> upperShape = upper;
    upperShape.insert(upperShape.end(), lipLine.rbegin(), lipLine.rend());
    c.Fill(upperShape, Scale(s.lips, 0.88f));
    std::vector<Vec> lowerShape = lipLine;
    const std::vector<Vec> lowerEdge = Arc(right, {l.cx, l.lipLineY + 13}, left, 24);
    lowerShape.insert(lowerShape.end(), lowerEdge.begin(), lowerEdge.end());
    c.Fill(lowerShape, s.lips);
    c.Glow({l.cx + 4, l.lipLineY + 6}, half * 0.35f, 3.5f, {1, 1, 1, 0.3f});
    // The line between the lips, thinning towards the corners, and small dimples.
    const Colour dark = WithAlpha(Scale(s.lips, 0.35f), 0.95f);
    // The two halves share index 12, so the tapered strokes meet without a gap, and each is
    // thicker at that shared end. This requires lipLine to have at least 13 points.
    const std::vector<Vec> leftHalf(lipLine.begin(), lipLine.begin() + 13);
    const std::vector<Vec> rightHalf(lipLine.begin() + 12, lipLine.end());
    c.Stroke(leftHalf, 1.6f, 3.2f, dark);
    c.Stroke(rightHalf, 3.2f, 1.6f, dark);
    const Colour dimple = WithAlpha(Scale(s.skin, 0.7f), 0.6f);
    // Draws small arcs 3 to 6 px outside each corner, bulging away from the mouth.
    c.Stroke(Arc({left.x - 3, left.y + 5}, {left.x - 6, left.y}, {left.x - 3, left.y - 5}, 6), 2.0f,
             1.0f, dimple);
    c.Stroke(Arc({right.x + 3, right.y + 5}, {right.x + 6, right.y}, {right.x + 3, right.y - 5}, 6),
             2.0f, 1.0f, dimple);
}

// Radial pattern on a 96 px square, where r is the distance from the centre divided by 48. Inside
// 0.36 is a near-black pupil, and beyond 0.92 is the dark base colour. Between them the scale
// falls from 1.3 to 0.7, with 23 angular streaks of ±10%. At r = 0.64, t = 0.5 and the scale
// before streaks is exactly 1.0.
Canvas DrawIris(const FaceStyle& s) {
    constexpr int kSide = 96;
    Canvas c(kSide, kSide, Scale(s.iris, 0.35f));
    const float centre = kSide / 2.0f;
    c.Fill({{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}}, [&](Vec p) {
        const float dx = p.x - centre, dy = p.y - centre;
        const float r = std::hypot(dx, dy) / centre;
        if (r < 0.36f) {
            return Colour{0.03f, 0.03f, 0.04f, 1};
        }
        if (r > 0.92f) {
            return Scale(s.iris, 0.35f);
        }
        const float t = (r - 0.36f) / 0.56f;
        const float streak = 1.0f + 0.1f * std::sin(std::atan2(dy, dx) * 23.0f);
        return Scale(s.iris, (1.3f - 0.6f * t) * streak);
    });
    // Adds two white catchlights, a large one upper left of the pupil and a small one lower right.
    c.Glow({34, 32}, 12, 12, {1, 1, 1, 0.95f});
    c.Glow({62, 63}, 6, 6, {1, 1, 1, 0.55f});
    return c;
}

// The backdrop brightens to 1.1 at the top and fades to 0.85 at the bottom. The shoulder ellipse
// is centred at y 570 with ry 150, so its top edge is at y 420 and only its upper part falls
// inside the picture.
Canvas DrawBackground(const FaceStyle& s, const Layout& l) {
    Canvas c(kArtWidth, kArtHeight, s.backdrop);
    c.Fill({{0, 0}, {kArtWidth, 0}, {kArtWidth, kArtHeight}, {0, kArtHeight}},
           [&](Vec p) { return Scale(s.backdrop, 1.1f - 0.25f * p.y / kArtHeight); });
    c.Glow({l.cx, l.earY - 20}, 300, 260, {1, 1, 1, 0.35f});
    // Shoulders with a round neckline, and the neck.
    c.Fill(Ellipse({l.cx, 570}, 270, 150, 96),
           [&](Vec p) { return Scale(s.shirt, 1.05f - 0.2f * std::fabs(p.x - l.cx) / 270.0f); });
    // The neck's half-width is 0.4 hw, which is 48.8 px for the oval. Its top starts 80 px above
    // the chin, where the head covers it once the face picture is laid over the background.
    const float neck = l.hw * 0.4f;
    c.Fill(SmoothClosed({{l.cx - neck, l.chinY - 80},
                         {l.cx + neck, l.chinY - 80},
                         {l.cx + neck * 1.05f, 440},
                         {l.cx + neck * 1.6f, 470},
                         {l.cx, 478},
                         {l.cx - neck * 1.6f, 470},
                         {l.cx - neck * 1.05f, 440}},
                        8),
           Scale(s.skin, 0.93f));
    c.Glow({l.cx, l.chinY + 8}, neck * 1.1f, 26, WithAlpha(Scale(s.skin, 0.55f), 0.55f));
    c.Stroke(Arc({l.cx - neck * 1.9f, 458}, {l.cx, 486}, {l.cx + neck * 1.9f, 458}, 16), 7.0f, 7.0f,
             Scale(s.shirt, 0.8f));
    return c;
}

}  // namespace

// Paints only the eyes, on a transparent canvas the size of the face, for laying under the face
// picture. Each eyeball disc has a radius of 1.25 times eyeballRadius. Since DrawFace sets
// eyeballRadius to half the opening's width, the disc reaches past both corners of the erased
// hole. Its shade falls from 0.97 at the centre to 0.92 at the rim, with blue 1% lower.
Canvas DrawEyesAtRest(const DrawnFace& face) {
    Canvas c(face.face.width(), face.face.height(), {0, 0, 0, 0});
    const Canvas& iris = face.iris;
    for (const Vec centre : face.eyeCentres) {
        c.Fill(Ellipse(centre, face.eyeballRadius * 1.25f, face.eyeballRadius * 1.25f), [&](Vec p) {
            const float r =
                std::hypot(p.x - centre.x, p.y - centre.y) / (face.eyeballRadius * 1.25f);
            const float shade = 0.97f - 0.05f * std::min(1.0f, r);
            return Colour{shade, shade, shade * 0.99f, 1};
        });
        // The iris picture stretched over the iris's disc.
        c.Fill(Ellipse(centre, face.irisRadius, face.irisRadius), [&](Vec p) {
            // The values u and v map the disc's bounding square to 0..1 and then to the nearest
            // iris pixel, clamped to the edge. The disc's centre samples pixel (48, 48) of the 96
            // px iris.
            const float u = (p.x - centre.x) / (2 * face.irisRadius) + 0.5f;
            const float v = (p.y - centre.y) / (2 * face.irisRadius) + 0.5f;
            const int x = std::clamp(static_cast<int>(u * iris.width()), 0, iris.width() - 1);
            const int y = std::clamp(static_cast<int>(v * iris.height()), 0, iris.height() - 1);
            return iris.At(x, y);
        });
    }
    return c;
}

DrawnFace DrawFace(const FaceStyle& s) {
    const Layout l = LayoutFor(s.shape);
    // The face canvas starts fully transparent, and the background and iris are drawn into their
    // own canvases here. The remaining members start empty or zero and are filled below.
    DrawnFace out{Canvas(kArtWidth, kArtHeight, {0, 0, 0, 0}),
                  DrawBackground(s, l),
                  DrawIris(s),
                  {},
                  {},
                  {},
                  0,
                  0,
                  0,
                  0};
    auto& pt = out.points;

    // Control points.
    const std::array<Vec, 17> outline = Outline(l, s.shape);
    // The outline points become control points 0-16 unchanged, and HeadOutline later builds the
    // head from the same array.
    for (int i = 0; i <= 16; ++i) {
        pt[static_cast<std::size_t>(i)] = outline[static_cast<std::size_t>(i)];
    }
    const float ex[2] = {l.cx - l.eyeSpan, l.cx + l.eyeSpan};
    // Left brow points 17-21 go from 38 px outside the eye centre to 30 px inside it; the right
    // brow mirrors them into 26 down to 22. The arch, where negative means up, is about +1.9 at
    // k=0, -6 at k=0.5 and -4.1 at k=1. So each brow rises from its outer end, peaks midway and
    // stays raised at the inner end.
    for (int i = 0; i < 5; ++i) {  // brows, outer to inner on the left, inner to outer on the right
        const float k = static_cast<float>(i) / 4.0f;
        const float arch = -9.0f * std::sin(kPi * (0.15f + 0.7f * k)) + 6.0f * (1.0f - k);
        pt[static_cast<std::size_t>(17 + i)] = {ex[0] - 38 + 68 * k, l.browY + arch};
        pt[static_cast<std::size_t>(26 - i)] = {ex[1] + 38 - 68 * k, l.browY + arch};
    }
    // Points 27-30 step evenly down the bridge from eyeY + 2 to the nose tip. For the oval face
    // they fall at y 234, 257.3, 280.7 and 304.
    for (int i = 0; i < 4; ++i) {
        pt[static_cast<std::size_t>(27 + i)] = {l.cx,
                                                l.eyeY + 2 + (l.noseTipY - l.eyeY - 2) * i / 3.0f};
    }
    // Points 31-35 form the nose base, reaching 26 px either side of the middle and up to 12 px
    // below the tip.
    const float nose[5][2] = {{-26, 4}, {-12, 10}, {0, 12}, {12, 10}, {26, 4}};
    for (int i = 0; i < 5; ++i) {
        pt[static_cast<std::size_t>(31 + i)] = {l.cx + nose[i][0], l.noseTipY + nose[i][1]};
    }
    const float w = l.eyeWidth / 2, h = l.eyeHeight / 2;
    for (int e = 0; e < 2; ++e) {
        const float sgn = e == 0 ? -1.0f : 1.0f;  // the left eye starts at its outer corner
        const int first = e == 0 ? 36 : 42;
        // For the left oval eye (centre 260, 232; w 33, h 17), the ring is (227,234), (249,215),
        // (271,215), (293,234), (271,246), (249,246): across the top, then back along the bottom.
        // The right eye uses sgn = +1, which mirrors this ring about the face's middle.
        const Vec ring[6] = {
            {ex[e] + sgn * w, l.eyeY + 2},         {ex[e] + sgn * w / 3, l.eyeY - h},
            {ex[e] - sgn * w / 3, l.eyeY - h},     {ex[e] - sgn * w, l.eyeY + 2},
            {ex[e] - sgn * w / 3, l.eyeY + h - 3}, {ex[e] + sgn * w / 3, l.eyeY + h - 3}};
        for (int i = 0; i < 6; ++i) {
            pt[static_cast<std::size_t>(first + i)] = ring[i];
        }
        out.eyeCentres[e] = {ex[e], l.eyeY};
    }
    const float mouthHalf = l.mouthWidth / 2;
    // Corners 48 and 49 sit 4 px above the lip line, and points 50 and 51 mark the lips' middle 11
    // px above and below it.
    pt[48] = {l.cx - mouthHalf, l.lipLineY - 4};
    pt[49] = {l.cx + mouthHalf, l.lipLineY - 4};
    pt[50] = {l.cx, l.lipLineY - 11};
    pt[51] = {l.cx, l.lipLineY + 11};
    // Derived sizes for the oval face: the pivot is 10 px below the chin, eyeballRadius is 33,
    // irisRadius 14.52 and maxMouthOpening 37.8. lipThickness is fixed at 11.
    out.pivot = {l.cx, l.chinY + 10};
    out.eyeballRadius = w;
    out.irisRadius = 0.22f * l.eyeWidth;
    out.maxMouthOpening = 0.45f * l.mouthWidth;
    out.lipThickness = 11;

    // The picture, back to front.
    Canvas& c = out.face;
    DrawBackHair(c, s, l);
    // Ears are drawn before the head, so the head fill covers the part of each ear that overlaps
    // it.
    for (int e = 0; e < 2; ++e) {
        const float sgn = e == 0 ? -1.0f : 1.0f;
        const Vec ear = {l.cx + sgn * (l.hw - 2), l.eyeY + 22};
        c.Fill(Ellipse(ear, 18, 30, 40, sgn * 0.12f), Scale(s.skin, 0.95f));
        c.Stroke(Arc({ear.x + sgn * 2, ear.y - 18}, {ear.x + sgn * 10, ear.y},
                     {ear.x + sgn * 2, ear.y + 18}),
                 3.0f, 2.0f, WithAlpha(Scale(s.skin, 0.72f), 0.8f));
    }
    const Vec middle = {l.cx, (l.top + l.chinY) / 2};
    const float ry = (l.chinY - l.top) / 2;
    // The shade depends on an elliptical radius r about the face's middle. It is 1.03 of skin up
    // to r = 0.55 and falls to 0.90 at r = 1.05 and beyond.
    c.Fill(HeadOutline(l, outline), [&](Vec p) {
        const float dx = (p.x - middle.x) / l.hw, dy = (p.y - middle.y) / ry;
        const float r = std::sqrt(dx * dx + dy * dy);
        return Scale(s.skin, 1.03f - 0.13f * std::clamp((r - 0.55f) / 0.5f, 0.0f, 1.0f));
    });
    // A soft shadow under the jaw keeps the chin from melting into the neck.
    c.Stroke(Arc(pt[4], {l.cx, l.chinY + 1}, pt[12], 24), 3.0f, 3.0f,
             WithAlpha(Scale(s.skin, 0.7f), 0.35f));
    if (s.rosy) {
        for (int e = 0; e < 2; ++e) {
            const float sgn = e == 0 ? -1.0f : 1.0f;
            c.Glow({l.cx + sgn * l.hw * 0.6f, l.eyeY + 64}, 34, 22, {0.95f, 0.42f, 0.42f, 0.3f});
        }
    }
    // Nose: a shadow down one side, the curve of its base, nostrils and a highlight.
    c.Glow({l.cx - 9, l.eyeY + 46}, 7, 34, WithAlpha(Scale(s.skin, 0.75f), 0.35f));
    c.Stroke(SmoothOpen({{l.cx - 24, l.noseTipY - 4},
                         {l.cx - 15, l.noseTipY + 9},
                         {l.cx, l.noseTipY + 12},
                         {l.cx + 15, l.noseTipY + 9},
                         {l.cx + 24, l.noseTipY - 4}}),
             2.0f, 2.0f, WithAlpha(Scale(s.skin, 0.62f), 0.75f));
    for (int e = 0; e < 2; ++e) {
        const float sgn = e == 0 ? -1.0f : 1.0f;
        c.Fill(Ellipse({l.cx + sgn * 10, l.noseTipY + 7}, 5, 3, 20, sgn * 0.3f),
               WithAlpha(Scale(s.skin, 0.45f), 0.8f));
    }
    c.Glow({l.cx + 3, l.noseTipY - 7}, 9, 7, {1, 1, 1, 0.35f});
    // The mouth, eyes and brows come after the skin and nose so they sit on top, and the eyes'
    // Erase follows the head fill. The front hair is drawn last, so it can cover the brows and
    // forehead.
    DrawMouth(c, s, l, pt);
    DrawEye(c, s, pt, 36, true);
    DrawEye(c, s, pt, 42, false);
    // Brows: thick at the inner end, tapering outwards.
    const Colour brow =
        Mix(Scale(s.hair, 0.75f), s.skin, s.hair_style == HairStyle::kNone ? 0.5f : 0.0f);
    c.Stroke(SmoothOpen({pt[17], pt[18], pt[19], pt[20], pt[21]}), 5.0f, 11.0f, brow);
    c.Stroke(SmoothOpen({pt[22], pt[23], pt[24], pt[25], pt[26]}), 11.0f, 5.0f, brow);
    DrawFrontHair(c, s, l);
    return out;
}

}  // namespace zo::demo
