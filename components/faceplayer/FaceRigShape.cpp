#include "components/faceplayer/FaceRig.h"

#include <algorithm>
#include <cmath>

#include "components/facemodel/FaceModelRecords.h"
#include "components/faceplayer/FaceFeatures.h"

// How a face is shaped and moved: the mesh over its picture, the depth
// profile it turns on, how far each mouth shape and expression moves its
// handles, and how the skin follows them.

namespace zo {

namespace {

using Point = FaceRig::Point;
using Handles = FaceRig::Handles;
namespace fm = facemodel;

constexpr float kCellPixels = 8.0f;  // mesh spacing over the face picture

// Positions along an axis from 0 to `length`, about a cell apart, that pass
// through each of the knots (ascending). The stretch before knot k has at
// least `fewest[k]` cells; `knotIndex` receives each knot's position index.
std::vector<float> AxisThrough(float length, const std::vector<float>& knots,
                               const std::vector<int>& fewest, std::vector<int>* knotIndex) {
    std::vector<float> axis = {0.0f};
    float from = 0.0f;
    std::vector<float> ends = knots;
    ends.push_back(length);
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const float to = std::clamp(ends[k], from, length);
        const int cells = static_cast<int>(std::lround((to - from) / kCellPixels));
        if (to - from > 0.5f) {
            const int n = std::max({1, cells, fewest[k]});
            for (int i = 1; i <= n; ++i) {
                axis.push_back(from + (to - from) * static_cast<float>(i) / static_cast<float>(n));
            }
            from = to;
        }
        if (k < knots.size()) {
            knotIndex->push_back(static_cast<int>(axis.size()) - 1);
        }
    }
    // A last stretch too short for a cell of its own joins the one before.
    if (axis.size() == 1) {
        axis.push_back(length);
    }
    axis.back() = length;
    return axis;
}

}  // namespace

// The face mesh: a grid over the whole face picture whose lines pass through
// the mouth's corners and whose rows near the lips bend so that one row runs
// along the lip line. Between the corners that row is doubled, the upper lip
// keeping the row and the lower lip taking the copy, so the lips can part
// and show what lies behind them.
FeatureMesh FaceRig::FaceMesh(const ImageContext* picture) const {
    const float width = pictureWidth_;
    const float height = pictureHeight_;
    const Point left = rest_[fm::kLeftMouthCorner];
    const Point right = rest_[fm::kRightMouthCorner];
    const float lipY = rest_[kUpperInner].y;
    std::vector<int> columnKnots;
    std::vector<int> rowKnots;
    // Enough cells between the corners for smoothly curved lips.
    const std::vector<float> xs = AxisThrough(width, {left.x, right.x}, {1, 8, 1}, &columnKnots);
    const std::vector<float> ys = AxisThrough(height, {lipY}, {1, 1}, &rowKnots);
    const int columns = static_cast<int>(xs.size()) - 1;
    const int rows = static_cast<int>(ys.size()) - 1;
    const int lipRow = rowKnots[0];

    auto bendAt = [&](float x) {
        const float fade = 0.5f * mouthWidth_;
        if (x < left.x) {
            return (left.y - lipY) * std::max(0.0f, 1.0f - (left.x - x) / fade);
        }
        if (x > right.x) {
            return (right.y - lipY) * std::max(0.0f, 1.0f - (x - right.x) / fade);
        }
        return LipLineY(x) - lipY;
    };
    float deepest = 0.0f;
    for (float x : xs) {
        deepest = std::max(deepest, std::fabs(bendAt(x)));
    }
    // The bend fades over enough rows that none folds over the next.
    const float reach =
        std::min({std::max(3.0f * kCellPixels, 4.0f * deepest), lipY, height - lipY});

    FeatureMesh m;
    m.name = "face";
    m.drive = LayerDrive::kFace;
    m.texture = picture;
    auto index = [&](int i, int j) { return j * (columns + 1) + i; };
    auto onSlit = [&](int i, int j) {
        return j == lipRow && i > columnKnots[0] && i < columnKnots[1];
    };
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            const float x = xs[static_cast<std::size_t>(i)];
            const float y = ys[static_cast<std::size_t>(j)];
            const float fade =
                reach > 0.0f ? std::max(0.0f, 1.0f - std::fabs(y - lipY) / reach) : 0.0f;
            const Point p = {x, y + bendAt(x) * fade};
            m.AddVertex(p, {1, 1, 1}, 1.0f, onSlit(i, j) ? -1 : 0);
            m.uv.push_back(p);
        }
    }
    std::vector<int> lowerLip(static_cast<std::size_t>(columns + 1), -1);
    for (int i = 0; i <= columns; ++i) {
        if (onSlit(i, lipRow)) {
            const Point p = m.rest[static_cast<std::size_t>(index(i, lipRow))];
            lowerLip[static_cast<std::size_t>(i)] = m.AddVertex(p, {1, 1, 1}, 1.0f, 1);
            m.uv.push_back(p);
        }
    }
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            int a = index(i, j);
            int b = index(i + 1, j);
            const int c = index(i + 1, j + 1);
            const int d = index(i, j + 1);
            if (j == lipRow) {  // the cells just below the lips hang from the lower lip
                a = lowerLip[static_cast<std::size_t>(i)] >= 0
                        ? lowerLip[static_cast<std::size_t>(i)]
                        : a;
                b = lowerLip[static_cast<std::size_t>(i + 1)] >= 0
                        ? lowerLip[static_cast<std::size_t>(i + 1)]
                        : b;
            }
            m.triangles.insert(m.triangles.end(), {a, b, c, a, c, d});
        }
    }
    return m;
}

float FaceRig::LipLineY(float x) const {
    const Point left = rest_[fm::kLeftMouthCorner];
    const Point right = rest_[fm::kRightMouthCorner];
    const float t = std::clamp((x - left.x) / std::max(right.x - left.x, 1.0f), 0.0f, 1.0f);
    return Curve(left, rest_[kUpperInner], right, t).y;
}

// The profile is a smooth bell: rounded over the face, falling gently past
// its outline to nothing, and held at nothing along the picture's border. A
// profile with a steep edge (a half ellipsoid) tears the picture where it
// drops, as soon as the head turns.
float FaceRig::DepthAt(Point p) const {
    const float width = pictureWidth_;
    const float height = pictureHeight_;
    const float dx = (p.x - depthCentre_.x) / depthReach_.x;
    const float dy = (p.y - depthCentre_.y) / depthReach_.y;
    const float r2 = (dx * dx + dy * dy) / (1.6f * 1.6f);
    const float bell = r2 < 1.0f ? (1.0f - r2) * (1.0f - r2) : 0.0f;
    const float edge =
        std::clamp(std::min({p.x, p.y, width - p.x, height - p.y}) / depthMargin_, 0.0f, 1.0f);
    return faceDepth_ * bell * edge * edge * (3.0f - 2.0f * edge);
}

// The movement of the handles for one mouth shape or one expression at full weight.
Handles FaceRig::HandleMorph(const MouthPose* mouth, int expression) const {
    Handles d{};
    const float w = mouthWidth_;
    const float e = eyeWidth_;
    auto move = [&](int index, float dx, float dy) {
        d[static_cast<std::size_t>(index)].x += dx;
        d[static_cast<std::size_t>(index)].y += dy;
    };
    // The jaw drops by a share of the face's height, not of the mouth's width:
    // at the camera's size a wide-open mouth must part the lips by a tenth of
    // the face (brows to chin) to read as speech rather than mumbling.
    auto openJaw = [&](float open, float lowerLip, float upperLip) {
        const float drop = open * 0.26f * faceHeight_;
        move(kLowerInner, 0, drop * 0.8f + lowerLip * 0.2f * w);
        move(fm::kLowerLipCentre, 0, drop * 0.75f + lowerLip * 0.25f * w);
        move(kUpperInner, 0, -(drop * 0.2f + upperLip * 0.2f * w));
        move(fm::kUpperLipCentre, 0, -(drop * 0.12f + upperLip * 0.15f * w));
        move(fm::kChin, 0, drop * 0.75f);
        move(7, 0, drop * 0.45f);
        move(9, 0, drop * 0.45f);
        move(6, 0, drop * 0.2f);
        move(10, 0, drop * 0.2f);
    };
    auto corners = [&](float outwards, float up) {
        move(fm::kLeftMouthCorner, -outwards * w, -up * w);
        move(fm::kRightMouthCorner, outwards * w, -up * w);
    };
    auto brows = [&](float inner, float middle, float outer, float together) {
        const float amounts[5] = {outer, (outer + middle) / 2, middle, (middle + inner) / 2, inner};
        for (int i = 0; i < 5; ++i) {
            move(fm::kLeftBrowFirst + i, together * e * (i / 4.0f), -amounts[i] * e);
            move(fm::kRightBrowLast - i, -together * e * (i / 4.0f), -amounts[i] * e);
        }
    };
    auto lids = [&](float upper, float lower) {
        for (int i : {37, 38, 43, 44}) {
            move(i, 0, -upper * e);
        }
        for (int i : {40, 41, 46, 47}) {
            move(i, 0, lower * e);
        }
    };
    if (mouth != nullptr) {
        openJaw(mouth->open, mouth->lowerLip, mouth->upperLip);
        // Rounded lips draw the corners well in, so the opening becomes an O
        // rather than a narrower slot.
        corners(mouth->width * (mouth->width < 0.0f ? 0.42f : 0.18f), mouth->corners * 0.15f);
        return d;
    }
    switch (expression) {
        case kExprSmile:
            // A broad smile: the corners pull well up and out, the lower lip
            // drops into a crescent that shows the upper teeth, the cheeks
            // rise and push the lower lids up.
            corners(0.16f, 0.3f);
            move(fm::kUpperLipCentre, 0, -0.04f * w);
            move(kUpperInner, 0, -0.03f * w);
            move(kLowerInner, 0, 0.12f * w);
            move(fm::kLowerLipCentre, 0, 0.09f * w);
            lids(0.0f, -0.1f);
            for (int i : {3, 4, 12, 13}) {
                move(i, 0, -0.05f * w);
            }
            break;
        case kExprSad:
            corners(-0.03f, -0.22f);
            move(fm::kLowerLipCentre, 0, -0.04f * w);
            brows(0.3f, 0.1f, -0.05f, 0.05f);
            break;
        case kExprBrowsUp:
            brows(0.35f, 0.42f, 0.35f, 0.0f);
            lids(0.08f, 0.0f);
            break;
        case kExprBrowsDown:
            brows(-0.4f, -0.25f, -0.05f, 0.15f);
            lids(-0.05f, -0.04f);
            break;
        case kExprEyesWide:
            lids(0.1f, 0.05f);
            break;
        case kExprJawOpen:
            openJaw(1.0f, 0.1f, 0.05f);
            corners(-0.05f, 0.0f);
            break;
        case kExprPucker:
            corners(-0.24f, 0.0f);
            move(kUpperInner, 0, -0.05f * w);
            move(kLowerInner, 0, 0.05f * w);
            move(fm::kUpperLipCentre, 0, -0.02f * w);
            break;
        case kExprTongueOut:
            openJaw(0.25f, 0.05f, 0.0f);
            break;
        case kExprLipsPressed:
            move(fm::kUpperLipCentre, 0, 0.05f * w);
            move(fm::kLowerLipCentre, 0, -0.05f * w);
            corners(-0.04f, 0.0f);
            break;
        case kExprSmirk:
            move(fm::kLeftMouthCorner, -0.06f * w, -0.16f * w);
            brows(0.0f, 0.0f, 0.0f, 0.0f);
            for (int i = fm::kLeftBrowFirst; i <= fm::kLeftBrowLast; ++i) {
                move(i, 0, -0.12f * e);
            }
            break;
        case kExprSneer:
            move(fm::kUpperLipCentre, 0, -0.1f * w);
            move(kUpperInner, 0, -0.09f * w);
            for (int i = fm::kNoseBaseFirst; i <= fm::kNoseBaseLast; ++i) {
                move(i, 0, -0.05f * w);
            }
            brows(-0.12f, -0.05f, 0.0f, 0.06f);
            break;
        default:  // blinks, winks, blush and paleness do not move the mesh
            break;
    }
    return d;
}

// Spreads the handles' movements over a layer: each point follows the
// handles near it, weighted by a bell of the handle's reach. The mouth is
// split along the lip line so the lips can part: handles of the lower lip and
// jaw move only what lies below the line, those of the upper lip what lies above.
std::vector<Point> FaceRig::FieldAt(const std::vector<Point>& points,
                                    const std::vector<int8_t>& sides,
                                    const Handles& displacement) const {
    std::vector<Point> out(points.size());
    auto sideOf = [&](int handle) {
        if (handle == fm::kUpperLipCentre || handle == kUpperInner) {
            return -1;
        }
        if (handle == fm::kLowerLipCentre || handle == kLowerInner ||
            (handle >= 5 && handle <= 11)) {
            return 1;
        }
        return 0;
    };
    auto reach = [&](int handle) {
        if (handle >= fm::kUpperLipCentre) {
            // The lips part most in their middle and stay held at the
            // corners, so an opening is an oval that the corners can round.
            return 0.24f * mouthWidth_;
        }
        if (handle >= fm::kLeftMouthCorner || sideOf(handle) != 0) {
            return handle >= 5 && handle <= 11 ? 0.55f * mouthWidth_ : 0.3f * mouthWidth_;
        }
        if (handle >= fm::kLeftEyeFirst && handle <= fm::kRightEyeLast) {
            return 0.22f * eyeWidth_;
        }
        if (handle >= fm::kLeftBrowFirst && handle <= fm::kRightBrowLast) {
            // Wide enough that raised brows stretch the forehead smoothly
            // instead of folding the skin above them.
            return 0.5f * eyeWidth_;
        }
        return 0.3f * mouthWidth_;
    };
    for (std::size_t v = 0; v < points.size(); ++v) {
        const Point p = points[v];
        // Across the lip line, in steps of its soft edge; points with a side
        // of their own are wholly on it.
        const float across = sides[v] != 0
                                 ? static_cast<float>(sides[v])
                                 : (p.y - LipLineY(p.x)) / std::max(0.04f * mouthWidth_, 0.5f);
        Point sum;
        float total = 0.0f;
        for (int h = 0; h < kHandleCount; ++h) {
            const Point d = displacement[static_cast<std::size_t>(h)];
            const Point c = rest_[static_cast<std::size_t>(h)];
            const float r = reach(h);
            const float dist2 = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
            float weight = std::exp(-dist2 / (2.0f * r * r));
            if (weight < 1e-4f) {
                continue;
            }
            // Handles that stay put hold the skin near them, but more lightly
            // than moving ones pull, so that a brow can still frown next to
            // the eye and nose that keep still.
            if (d.x == 0.0f && d.y == 0.0f) {
                weight *= 0.4f;
            }
            if (const int s = sideOf(h); s != 0) {
                weight *= std::clamp(0.5f + 0.5f * static_cast<float>(s) * across, 0.0f, 1.0f);
            }
            sum.x += d.x * weight;
            sum.y += d.y * weight;
            total += weight;
        }
        const float norm = std::max(1.0f, total);
        out[v] = {sum.x / norm, sum.y / norm};
    }
    return out;
}

}  // namespace zo
