#include "components/faceplayer/FaceRig.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "components/facemodel/FaceModelRecords.h"
#include "components/faceplayer/FacePackage.h"
#include "components/faceplayer/Rasterizer.h"
#include "engine/Controllers.h"
#include "engine/Geometry.h"
#include "engine/Node.h"
#include "picture/PictureRoutines.h"

namespace zo {

namespace {

using Point = FaceRig::Point;
using Handles = FaceRig::Handles;
namespace fm = facemodel;

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr float kCellPixels = 8.0f;  // mesh spacing over the face picture
constexpr int kCurveSegments = 12;   // along each lip's inner edge
constexpr float kPi = 3.14159265f;

Point Add(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point Mix(Point a, Point b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
float Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}
Point Mean(const Handles& h, int first, int last) {
    Point sum;
    for (int i = first; i <= last; ++i) {
        sum = Add(sum, h[static_cast<std::size_t>(i)]);
    }
    const float n = static_cast<float>(last - first + 1);
    return {sum.x / n, sum.y / n};
}

// A curve through a, m and b (a parabola with m at its middle).
Point Curve(Point a, Point m, Point b, float t) {
    const Point chord = Mix(a, b, t);
    const float bulge = 4.0f * t * (1.0f - t);
    const Point mid = Mix(a, b, 0.5f);
    return {chord.x + (m.x - mid.x) * bulge, chord.y + (m.y - mid.y) * bulge};
}

RasterVertex Vertex(Point p, float red, float green, float blue, float alpha = 1.0f) {
    RasterVertex v;
    v.x = p.x;
    v.y = p.y;
    v.red = red;
    v.green = green;
    v.blue = blue;
    v.alpha = alpha;
    return v;
}

void Strip(Rasterizer& r, const std::vector<RasterVertex>& top,
           const std::vector<RasterVertex>& bottom, const RasterTexture& texture) {
    for (std::size_t i = 0; i + 1 < top.size(); ++i) {
        r.DrawTriangle(top[i], top[i + 1], bottom[i + 1], texture);
        r.DrawTriangle(top[i], bottom[i + 1], bottom[i], texture);
    }
}

void Fan(Rasterizer& r, RasterVertex centre, const std::vector<RasterVertex>& rim,
         const RasterTexture& texture) {
    for (std::size_t i = 0; i < rim.size(); ++i) {
        r.DrawTriangle(centre, rim[i], rim[(i + 1) % rim.size()], texture);
    }
}

// Takes the face picture's alpha from the mask (its first channel), turning
// the picture into format 0 when it has no alpha of its own.
bool ApplyMask(const FacePackage& package, const FacePackage::Entry& entry, ImageContext* face) {
    ImageContext mask{};
    bool applied = package.ReadPicture(entry, &mask) && mask.width == face->width &&
                   mask.height == face->height;
    if (applied && face->format != kFormatBgra32) {
        applied = pictureConvert(face, kFormatBgra32, nullptr);
    }
    if (applied) {
        for (int y = 0; y < face->height; ++y) {
            uint8_t* out = face->pixels + static_cast<std::ptrdiff_t>(y) * face->stride;
            const uint8_t* in = mask.pixels + static_cast<std::ptrdiff_t>(y) * mask.stride;
            for (int x = 0; x < face->width; ++x) {
                out[x * 4 + 3] = in[x * mask.bytesPerPixel];
            }
        }
    }
    pictureFree(&mask);
    return applied;
}

// Engine objects are not made for several threads, and the process-wide
// table of their IDs is not locked: faces load on the caller's thread and
// render on the player's, so every use of a rig's scene goes through this lock.
std::mutex& SceneLock() {
    static std::mutex lock;
    return lock;
}

// The transform that turns the face about the neck (`pivot`) by yaw, then
// pitch, then roll, on its depth profile, and places it in the frame.
Matrix4 HeadMatrix(float yaw, float pitch, float roll, Point pivot, float faceDepth, Point offset) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    // Row vectors: a point (dx, dy, depth) from the neck becomes its row times this.
    Matrix4 turn = Matrix4::Identity();
    turn.m[0][0] = cr * cy + sr * sp * sy;
    turn.m[0][1] = sr * cy - cr * sp * sy;
    turn.m[0][2] = -cp * sy;
    turn.m[1][0] = -sr * cp;
    turn.m[1][1] = cr * cp;
    turn.m[1][2] = -sp;
    turn.m[2][0] = cr * sy - sr * sp * cy;
    turn.m[2][1] = sr * sy + cr * sp * cy;
    turn.m[2][2] = cp * cy;
    Matrix4 toNeck = Matrix4::Identity();
    toNeck.SetTranslation({-pivot.x, -pivot.y, 0.0f});
    // The face plane's own depth moves it a little as it turns; remove that
    // so a turn does not shift the whole face sideways.
    const float shiftX = faceDepth * 0.5f * sy;
    const float shiftY = faceDepth * 0.5f * sp * cy;
    Matrix4 back = Matrix4::Identity();
    back.SetTranslation({pivot.x - shiftX * cr + shiftY * sr + offset.x,
                         pivot.y - shiftX * sr - shiftY * cr + offset.y, 0.0f});
    return toNeck * turn * back;
}

// A morph controller whose single key holds the weight a frame gives it.
CMorphControl* NewMorph(const std::vector<Vector3>& delta) {
    CMorphControl* morph = NewObject<CMorphControl>();
    if (morph != nullptr) {
        morph->m_akDelta = delta;
        morph->m_afWeight = {0.0f};
        morph->m_afTime = {0.0f};
        morph->m_bActive = false;
    }
    return morph;
}

}  // namespace

struct FaceRig::Scene {
    CountedRef<CNode> head;
    CountedRef<CTriMesh> face;
    CountedRef<CTriMesh> handles;
    // Per mesh: the mouth shapes, then the expressions.
    std::vector<CMorphControl*> faceMorphs;
    std::vector<CMorphControl*> handleMorphs;
};

struct FaceRig::Pictures {
    ImageContext face{};
    ImageContext background{};
    ImageContext iris{};
    ImageContext teeth{};
    ImageContext tongue{};
    ~Pictures() {
        for (ImageContext* p : {&face, &background, &iris, &teeth, &tongue}) {
            pictureFree(p);
        }
    }
};

FaceRig::FaceRig() : pictures_(std::make_unique<Pictures>()) {}

FaceRig::~FaceRig() {
    std::lock_guard lock(SceneLock());
    scene_.reset();
}

std::shared_ptr<const FaceRig> FaceRig::Load(const std::string& path, std::string* reason) {
    auto package = FacePackage::Open(path, reason);
    if (!package) {
        return nullptr;
    }
    if (package->Type() != "xm0") {
        *reason = "not a face package";
        return nullptr;
    }
    std::shared_ptr<FaceRig> rig(new FaceRig());
    if (!rig->Build(*package, reason)) {
        return nullptr;
    }
    return rig;
}

bool FaceRig::Build(const FacePackage& package, std::string* reason) {
    const FacePackage::Entry* face = package.Find("for");
    if (face == nullptr || !package.ReadPicture(*face, &pictures_->face)) {
        *reason = "no readable face picture";
        return false;
    }
    // A converted face keeps its transparency apart, in the grey mask picture.
    if (const FacePackage::Entry* mask = package.Find("msk")) {
        if (!ApplyMask(package, *mask, &pictures_->face)) {
            *reason = "the mask does not fit the face picture";
            return false;
        }
    }
    const FacePackage::Entry* points = package.Find("ctf");
    if (points == nullptr) {
        points = package.Find("ctr");
    }
    std::optional<fm::ControlPointRecord> record;
    if (points != nullptr) {
        const std::vector<uint8_t> data = package.Data(*points);
        record = fm::ReadControlPoints(data);
    }
    if (!record || record->Version() < fm::kControlPointVersion) {
        *reason = "no control points";
        return false;
    }
    const float width = static_cast<float>(pictures_->face.width);
    const float height = static_cast<float>(pictures_->face.height);
    for (int i = 0; i < fm::kControlPointCount; ++i) {
        const fm::FixedPoint p = record->Point(i);
        rest_[static_cast<std::size_t>(i)] = {static_cast<float>(fm::FromFixed(p.x)),
                                              static_cast<float>(fm::FromFixed(p.y))};
        const Point& q = rest_[static_cast<std::size_t>(i)];
        if (q.x < 0 || q.y < 0 || q.x > width || q.y > height) {
            *reason = "a control point lies outside the face picture";
            return false;
        }
    }
    const Point lipLine = Mix(rest_[fm::kUpperLipCentre], rest_[fm::kLowerLipCentre], 0.5f);
    rest_[kUpperInner] = lipLine;
    rest_[kLowerInner] = lipLine;
    mouthWidth_ = Distance(rest_[fm::kLeftMouthCorner], rest_[fm::kRightMouthCorner]);
    eyeWidth_ = 0.5f * (Distance(rest_[36], rest_[39]) + Distance(rest_[42], rest_[45]));
    const Point browTop = Mean(rest_, fm::kLeftBrowFirst, fm::kRightBrowLast);
    faceHeight_ = rest_[fm::kChin].y - browTop.y;
    if (mouthWidth_ < 4.0f || eyeWidth_ < 3.0f || faceHeight_ < 10.0f ||
        rest_[fm::kLowerLipCentre].y <= rest_[fm::kUpperLipCentre].y) {
        *reason = "the control points do not describe a face";
        return false;
    }

    auto readOptional = [&](const char* tag, ImageContext* picture) {
        if (const FacePackage::Entry* entry = package.Find(tag)) {
            package.ReadPicture(*entry, picture);
        }
    };
    readOptional("bak", &pictures_->background);
    readOptional("eye", &pictures_->iris);
    readOptional("tee", &pictures_->teeth);
    readOptional("ton", &pictures_->tongue);

    std::optional<fm::AttributeRecord> attributes;
    if (const FacePackage::Entry* entry = package.Find("att")) {
        attributes = fm::ReadAttributes(package.Data(*entry));
    }
    offset_ = {std::floor((kFrameWidth - width) / 2), std::floor((kFrameHeight - height) / 2)};
    if (const FacePackage::Entry* entry = package.Find("psc")) {
        if (auto placement = fm::ReadPlacement(package.Data(*entry))) {
            if (placement->frameWidth == kFrameWidth && placement->frameHeight == kFrameHeight) {
                offset_ = {static_cast<float>(placement->frameLeft),
                           static_cast<float>(placement->frameTop)};
            }
        }
    }

    // The skin: from the attributes, else the picture's own colour on the cheek.
    const ImageContext& f = pictures_->face;
    auto texel = [&](Point p) {
        const int x = std::clamp(static_cast<int>(p.x), 0, f.width - 1);
        const int y = std::clamp(static_cast<int>(p.y), 0, f.height - 1);
        return f.pixels + static_cast<std::ptrdiff_t>(y) * f.stride + x * f.bytesPerPixel;
    };
    if (attributes && attributes->skinColour != 0) {
        skin_ = attributes->skinColour;
    } else {
        const uint8_t* p = texel(Mix(rest_[41], rest_[fm::kLeftMouthCorner], 0.5f));
        skin_ = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                static_cast<uint32_t>(p[2]) << 16 | 0xFF000000u;
    }
    // Eyes show through holes in the face picture; a face without them keeps
    // its own painted eyes, and only the lids are drawn.
    eyesBehind_ = f.format == kFormatBgra32 && texel(Mean(rest_, 36, 41))[3] < 128 &&
                  texel(Mean(rest_, 42, 47))[3] < 128;

    // The mesh: a grid over the whole face picture.
    const int columns = std::max(2, static_cast<int>(std::ceil(width / kCellPixels)));
    const int rows = std::max(2, static_cast<int>(std::ceil(height / kCellPixels)));
    columns_ = columns;
    rows_ = rows;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= columns; ++i) {
            restVertices_.push_back({width * i / columns, height * j / rows});
        }
    }
    // The rounded depth profile that the head turns on, and the neck it turns about.
    const Point centre = Mean(rest_, fm::kOutlineFirst, fm::kOutlineLast);
    const float halfWidth = 0.5f * Distance(rest_[fm::kOutlineFirst], rest_[fm::kOutlineLast]);
    faceDepth_ = halfWidth * 0.9f;
    pivot_ = {centre.x, rest_[fm::kChin].y};
    if (attributes && (attributes->flags & fm::kAttributeHasHead) != 0) {
        pivot_ = {static_cast<float>(fm::FromFixed(attributes->headPivot.x)),
                  static_cast<float>(fm::FromFixed(attributes->headPivot.y))};
    }
    // The profile is a smooth bell: rounded over the face, falling gently
    // past its outline to nothing, and held at nothing along the picture's
    // border. A profile with a steep edge (a half ellipsoid) tears the picture
    // where it drops, as soon as the head turns.
    const float a = std::max(halfWidth * 1.15f, 1.0f);
    const float b = std::max(faceHeight_ * 0.75f, 1.0f);
    const Point middle = {centre.x, browTop.y + faceHeight_ * 0.45f};
    const float margin = std::max(8.0f, 0.08f * std::min(width, height));
    auto depthAt = [&](Point p) {
        const float dx = (p.x - middle.x) / a;
        const float dy = (p.y - middle.y) / b;
        const float r2 = (dx * dx + dy * dy) / (1.6f * 1.6f);
        const float bell = r2 < 1.0f ? (1.0f - r2) * (1.0f - r2) : 0.0f;
        const float edge =
            std::clamp(std::min({p.x, p.y, width - p.x, height - p.y}) / margin, 0.0f, 1.0f);
        return faceDepth_ * bell * edge * edge * (3.0f - 2.0f * edge);
    };
    for (const Point& p : restVertices_) {
        depth_.push_back(depthAt(p));
    }
    for (int h = 0; h < kHandleCount; ++h) {
        handleDepth_[static_cast<std::size_t>(h)] = depthAt(rest_[static_cast<std::size_t>(h)]);
    }
    // How much each vertex lies on skin: the best match to the skin colour of
    // the opaque texels around it, so brows, lashes and lip lines inside the
    // face do not leave holes in a tint of the skin.
    // Colours are compared by their mix of blue, green and red, so shading
    // does not matter, and fair hair close to the skin's colour still differs.
    auto mixOf = [](float blue, float green, float red) {
        const float sum = std::max(blue + green + red, 1.0f);
        return std::array<float, 3>{blue / sum, green / sum, red / sum};
    };
    const auto skinMix =
        mixOf(static_cast<float>(skin_ & 0xFF), static_cast<float>((skin_ >> 8) & 0xFF),
              static_cast<float>((skin_ >> 16) & 0xFF));
    auto skinLikeness = [&](Point p) {
        const uint8_t* t = texel(p);
        const auto mix = mixOf(t[0], t[1], t[2]);
        const float distance = std::abs(mix[0] - skinMix[0]) + std::abs(mix[1] - skinMix[1]) +
                               std::abs(mix[2] - skinMix[2]);
        const float opaque = f.format == kFormatBgra32 ? t[3] / 255.0f : 1.0f;
        const float lit = std::clamp((t[0] + t[1] + t[2]) / 60.0f, 0.0f, 1.0f);  // not black
        return std::clamp(2.0f - distance / 0.06f, 0.0f, 1.0f) * opaque * lit;
    };
    for (const Point& p : restVertices_) {
        float share = 0.0f;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                share = std::max(share, skinLikeness({p.x + dx * 3.0f, p.y + dy * 3.0f}));
            }
        }
        skinShare_.push_back(share);
    }
    std::array<Handles, kMouthShapeCount> mouthHandles{};
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        const MouthPose pose = PoseOfMouthShape(shape);
        mouthHandles[static_cast<std::size_t>(shape)] = HandleMorph(&pose, -1);
    }
    std::array<Handles, kExpressionMorphCount> expressionHandles{};
    for (int e = 0; e < kExpressionMorphCount; ++e) {
        expressionHandles[static_cast<std::size_t>(e)] = HandleMorph(nullptr, e);
    }
    if (!BuildScene(mouthHandles, expressionHandles)) {
        *reason = "out of engine objects";
        return false;
    }
    return true;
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
    auto openJaw = [&](float open, float lowerLip, float upperLip) {
        const float drop = open * 0.45f * w;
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
        corners(mouth->width * 0.18f, mouth->corners * 0.15f);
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

// Spreads the handles' movements over the mesh: each vertex follows the
// handles near it, weighted by a bell of the handle's reach. The mouth is
// split along the lip line so the lips can part: handles of the lower lip and
// jaw move only what lies below the line, those of the upper lip what lies above.
std::vector<Point> FaceRig::FieldOf(const Handles& displacement) const {
    std::vector<Point> out(restVertices_.size());
    const Point left = rest_[fm::kLeftMouthCorner];
    const Point right = rest_[fm::kRightMouthCorner];
    auto lineY = [&](float x) {
        const float t = std::clamp((x - left.x) / std::max(right.x - left.x, 1.0f), 0.0f, 1.0f);
        return Curve(left, rest_[kUpperInner], right, t).y;
    };
    auto side = [&](int handle) {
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
        if (handle >= fm::kLeftMouthCorner || side(handle) != 0) {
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
    for (std::size_t v = 0; v < restVertices_.size(); ++v) {
        const Point p = restVertices_[v];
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
            if (const int s = side(h); s != 0) {
                const float across = (p.y - lineY(p.x)) / std::max(0.04f * mouthWidth_, 0.5f);
                weight *= std::clamp(0.5f + 0.5f * s * across, 0.0f, 1.0f);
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

bool FaceRig::BuildScene(const std::array<Handles, kMouthShapeCount>& mouthHandles,
                         const std::array<Handles, kExpressionMorphCount>& expressionHandles) {
    // The morph targets are worked out before taking the lock: they are the
    // costly part of loading and touch no engine object.
    auto handleDelta = [](const Handles& h) {
        std::vector<Vector3> delta;
        for (const Point& p : h) {
            delta.push_back({p.x, p.y, 0.0f});
        }
        return delta;
    };
    auto meshDelta = [&](const Handles& h) {
        std::vector<Vector3> delta;
        for (const Point& p : FieldOf(h)) {
            delta.push_back({p.x, p.y, 0.0f});
        }
        return delta;
    };
    std::vector<std::vector<Vector3>> faceTargets;
    std::vector<std::vector<Vector3>> handleTargets;
    for (const Handles& h : mouthHandles) {
        faceTargets.push_back(meshDelta(h));
        handleTargets.push_back(handleDelta(h));
    }
    for (const Handles& h : expressionHandles) {
        faceTargets.push_back(meshDelta(h));
        handleTargets.push_back(handleDelta(h));
    }
    std::vector<Vector3> facePositions;
    std::vector<Vector3> uvw;
    for (std::size_t v = 0; v < restVertices_.size(); ++v) {
        facePositions.push_back({restVertices_[v].x, restVertices_[v].y, depth_[v]});
        uvw.push_back({restVertices_[v].x, restVertices_[v].y, 0.0f});
    }
    std::vector<int32_t> triangles;
    for (int j = 0; j < rows_; ++j) {
        for (int i = 0; i < columns_; ++i) {
            const int a = j * (columns_ + 1) + i;
            const int b = a + 1;
            const int c = a + columns_ + 2;
            const int d = a + columns_ + 1;
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
    }
    std::vector<Vector3> handlePositions;
    for (int h = 0; h < kHandleCount; ++h) {
        handlePositions.push_back({rest_[static_cast<std::size_t>(h)].x,
                                   rest_[static_cast<std::size_t>(h)].y,
                                   handleDepth_[static_cast<std::size_t>(h)]});
    }

    std::lock_guard lock(SceneLock());
    auto scene = std::make_unique<Scene>();
    scene->head = NewObject<CNode>();
    scene->face = NewObject<CTriMesh>();
    scene->handles = NewObject<CTriMesh>();
    CountedRef<CTriMeshUVWMap> map(NewObject<CTriMeshUVWMap>());
    if (!scene->head || !scene->face || !scene->handles || !map) {
        return false;
    }
    scene->head->SetName("head");
    scene->face->SetName("face");
    scene->handles->SetName("handles");
    const int32_t vertexCount = static_cast<int32_t>(facePositions.size());
    scene->face->SetVertices(std::move(facePositions));
    scene->face->SetTriangles(std::move(triangles));
    map->m_iUVWQuantity = vertexCount;
    map->m_akUVW = std::move(uvw);
    map->m_iVertexQuantity = vertexCount;
    for (int32_t v = 0; v < vertexCount; ++v) {
        map->m_aiVertexUVWMap.push_back(v);
    }
    scene->face->m_apkUVWMap.push_back(map);
    scene->handles->SetVertices(std::move(handlePositions));
    for (std::size_t t = 0; t < faceTargets.size(); ++t) {
        CMorphControl* faceMorph = NewMorph(faceTargets[t]);
        if (faceMorph == nullptr || !scene->face->AttachController(faceMorph)) {
            delete faceMorph;
            return false;
        }
        scene->faceMorphs.push_back(faceMorph);
        CMorphControl* handleMorph = NewMorph(handleTargets[t]);
        if (handleMorph == nullptr || !scene->handles->AttachController(handleMorph)) {
            delete handleMorph;
            return false;
        }
        scene->handleMorphs.push_back(handleMorph);
    }
    if (!scene->head->AttachChild(scene->face.Get()) ||
        !scene->head->AttachChild(scene->handles.Get())) {
        return false;
    }
    scene_ = std::move(scene);
    return true;
}

FaceRig::Landmarks FaceRig::RestLandmarks() const {
    const Point l = Mean(rest_, 36, 41);
    const Point r = Mean(rest_, 42, 47);
    const Point m = rest_[kUpperInner];
    return {l.x + offset_.x, l.y + offset_.y, r.x + offset_.x, r.y + offset_.y,
            m.x + offset_.x, m.y + offset_.y, eyeWidth_,       mouthWidth_};
}

void FaceRig::Render(const FaceFrame& frame, Rasterizer& rasterizer, bool smooth) const {
    const ExpressionWeights& x = frame.expressions;
    const float pale = std::clamp(x[kExprPale], 0.0f, 1.0f);
    const float deg = kPi / 180.0f;
    const Matrix4 headMatrix = HeadMatrix(
        (frame.motion.yaw + x[kExprHeadYaw]) * deg, (frame.motion.pitch + x[kExprHeadPitch]) * deg,
        (frame.motion.roll + x[kExprHeadRoll]) * deg, pivot_, faceDepth_, offset_);
    // Weights: the mouth shapes (the rest shape moves nothing), then the expressions.
    std::vector<float> weights;
    weights.reserve(kMouthShapeCount + kExpressionMorphCount);
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        weights.push_back(shape == 0 ? 0.0f : frame.mouth[static_cast<std::size_t>(shape)]);
    }
    for (int e = 0; e < kExpressionMorphCount; ++e) {
        weights.push_back(std::clamp(x[static_cast<std::size_t>(e)], 0.0f, 1.5f));
    }

    // Pose the scene and take what the frame needs out of it; the drawing
    // itself runs outside the lock.
    std::vector<RasterVertex> mesh;
    std::vector<int32_t> triangles;
    Handles screen;
    {
        std::lock_guard lock(SceneLock());
        Scene& scene = *scene_;
        for (std::size_t t = 0; t < weights.size(); ++t) {
            // Controllers at (nearly) nought weight are skipped, as they move nothing.
            const bool active = std::fabs(weights[t]) >= 1e-3f;
            for (CMorphControl* morph : {scene.faceMorphs[t], scene.handleMorphs[t]}) {
                morph->m_afWeight[0] = weights[t];
                morph->m_bActive = active;
            }
        }
        scene.head->m_kMatrix = headMatrix;
        scene.head->UpdateWorld(0.0f);
        scene.head->UpdateVertices(0.0f);

        const std::vector<Vector3>& world = scene.face->WorldPositions();
        const CTriMeshUVWMap& map = *scene.face->m_apkUVWMap.front();
        mesh.resize(world.size());
        for (std::size_t v = 0; v < world.size(); ++v) {
            RasterVertex& out = mesh[v];
            out.x = world[v].x;
            out.y = world[v].y;
            const Vector3& uv = map.m_akUVW[static_cast<std::size_t>(map.m_aiVertexUVWMap[v])];
            out.u = uv.x;
            out.v = uv.y;
            const float tint = pale * skinShare_[v];  // hair and clothes keep their colour
            out.red = 1.0f - 0.3f * tint;
            out.green = 1.0f - 0.02f * tint;
            out.blue = 1.0f - 0.35f * tint;
        }
        triangles = scene.face->m_aiXYZTriIndex;
        const std::vector<Vector3>& handles = scene.handles->WorldPositions();
        for (int h = 0; h < kHandleCount; ++h) {
            screen[static_cast<std::size_t>(h)] = {handles[static_cast<std::size_t>(h)].x,
                                                   handles[static_cast<std::size_t>(h)].y};
        }
        // The mouth corners go where the mesh took the painted corners, so
        // the inside of the mouth meets the painted lips however far a smile
        // pulls. The mesh point carries the mesh's depth there; the corner
        // keeps its own.
        const float width = static_cast<float>(pictures_->face.width);
        const float height = static_cast<float>(pictures_->face.height);
        for (int corner : {fm::kLeftMouthCorner, fm::kRightMouthCorner}) {
            const Point rest = rest_[static_cast<std::size_t>(corner)];
            const float gx = std::clamp(rest.x / width * static_cast<float>(columns_), 0.0f,
                                        static_cast<float>(columns_) - 1e-3f);
            const float gy = std::clamp(rest.y / height * static_cast<float>(rows_), 0.0f,
                                        static_cast<float>(rows_) - 1e-3f);
            const int i = static_cast<int>(gx);
            const int j = static_cast<int>(gy);
            const float fx = gx - static_cast<float>(i);
            const float fy = gy - static_cast<float>(j);
            Vector3 point;
            float depth = 0.0f;
            const std::pair<int, float> cell[4] = {{j * (columns_ + 1) + i, (1 - fx) * (1 - fy)},
                                                   {j * (columns_ + 1) + i + 1, fx * (1 - fy)},
                                                   {(j + 1) * (columns_ + 1) + i, (1 - fx) * fy},
                                                   {(j + 1) * (columns_ + 1) + i + 1, fx * fy}};
            for (const auto& [index, share] : cell) {
                point += world[static_cast<std::size_t>(index)] * share;
                depth += depth_[static_cast<std::size_t>(index)] * share;
            }
            point += headMatrix.TransformDirection(
                {0.0f, 0.0f, handleDepth_[static_cast<std::size_t>(corner)] - depth});
            screen[static_cast<std::size_t>(corner)] = {point.x, point.y};
        }
    }

    const Pictures& pics = *pictures_;
    // Lids are drawn in the skin's colour, so they turn pale with the face.
    const float skinRed = static_cast<float>((skin_ >> 16) & 0xFF) / 255.0f * (1.0f - 0.3f * pale);
    const float skinGreen =
        static_cast<float>((skin_ >> 8) & 0xFF) / 255.0f * (1.0f - 0.02f * pale);
    const float skinBlue = static_cast<float>(skin_ & 0xFF) / 255.0f * (1.0f - 0.35f * pale);

    // The background.
    if (pictureHasPixels(&pics.background)) {
        RasterVertex corners[4];
        const float w = static_cast<float>(pics.background.width);
        const float h = static_cast<float>(pics.background.height);
        const Point at[4] = {
            {0, 0}, {kFrameWidth, 0}, {kFrameWidth, kFrameHeight}, {0, kFrameHeight}};
        const Point uv[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 0; i < 4; ++i) {
            corners[i] = Vertex(at[i], 1, 1, 1);
            corners[i].u = uv[i].x;
            corners[i].v = uv[i].y;
        }
        rasterizer.DrawTriangle(corners[0], corners[1], corners[2], {&pics.background, smooth});
        rasterizer.DrawTriangle(corners[0], corners[2], corners[3], {&pics.background, smooth});
    }

    // Eyes and lids, behind the face.
    const float blinkBoth = std::clamp(frame.motion.blink + x[kExprEyesClosed], 0.0f, 1.0f);
    const float blinks[2] = {std::clamp(blinkBoth + x[kExprWinkLeft], 0.0f, 1.0f),
                             std::clamp(blinkBoth + x[kExprWinkRight], 0.0f, 1.0f)};
    const float gazeX[2] = {frame.motion.leftEyeX + x[kExprGazeX],
                            frame.motion.rightEyeX + x[kExprGazeX]};
    const float gazeY[2] = {frame.motion.leftEyeY + x[kExprGazeY],
                            frame.motion.rightEyeY + x[kExprGazeY]};
    for (int eye = 0; eye < 2; ++eye) {
        const int first = eye == 0 ? 36 : 42;
        // Ring order: outer (or inner) corner, upper lid, other corner, lower lid.
        std::vector<Point> ring;
        for (int i = 0; i < 6; ++i) {
            ring.push_back(screen[static_cast<std::size_t>(first + i)]);
        }
        Point centre;
        for (const Point& p : ring) {
            centre = Add(centre, {p.x / 6, p.y / 6});
        }
        const float width = Distance(ring[0], ring[3]);
        const float height = 0.5f * (Distance(ring[1], ring[5]) + Distance(ring[2], ring[4]));
        if (eyesBehind_) {
            std::vector<RasterVertex> rim;
            for (const Point& p : ring) {
                // A little larger than the opening, so no gap shows at its edge.
                rim.push_back(Vertex(Mix(centre, p, 1.25f), 0.93f, 0.92f, 0.90f));
            }
            Fan(rasterizer, Vertex(centre, 0.97f, 0.97f, 0.96f), rim, {});
            const float irisRadius = 0.22f * width;
            const Point irisCentre = {
                centre.x + std::clamp(gazeX[eye], -1.0f, 1.0f) * 0.28f * width,
                centre.y - std::clamp(gazeY[eye], -1.0f, 1.0f) * 0.3f * height};
            std::vector<RasterVertex> iris;
            std::vector<RasterVertex> pupil;
            const bool textured = pictureHasPixels(&pics.iris);
            for (int i = 0; i < 24; ++i) {
                const float angle = 2.0f * kPi * i / 24.0f;
                const Point p = {irisCentre.x + irisRadius * std::cos(angle),
                                 irisCentre.y + irisRadius * std::sin(angle)};
                RasterVertex v = textured ? Vertex(p, 1, 1, 1) : Vertex(p, 0.30f, 0.45f, 0.30f);
                v.u = (0.5f + 0.5f * std::cos(angle)) * static_cast<float>(pics.iris.width);
                v.v = (0.5f + 0.5f * std::sin(angle)) * static_cast<float>(pics.iris.height);
                iris.push_back(v);
                pupil.push_back(Vertex({irisCentre.x + 0.45f * irisRadius * std::cos(angle),
                                        irisCentre.y + 0.45f * irisRadius * std::sin(angle)},
                                       0.05f, 0.05f, 0.05f));
            }
            RasterVertex middle =
                textured ? Vertex(irisCentre, 1, 1, 1) : Vertex(irisCentre, 0.2f, 0.3f, 0.2f);
            middle.u = 0.5f * static_cast<float>(pics.iris.width);
            middle.v = 0.5f * static_cast<float>(pics.iris.height);
            Fan(rasterizer, middle, iris, {textured ? &pics.iris : nullptr, smooth});
            if (!textured) {
                Fan(rasterizer, Vertex(irisCentre, 0.02f, 0.02f, 0.02f), pupil, {});
            }
        }
        // The lid falls from the upper edge of the opening towards the lower
        // one; once it is mostly down its edge shows as the line of the lashes.
        if (blinks[eye] > 0.01f) {
            const Point upperMid = Mix(ring[1], ring[2], 0.5f);
            const Point lowerMid = Mix(ring[5], ring[4], 0.5f);
            std::vector<RasterVertex> top;
            std::vector<RasterVertex> edge;
            std::vector<RasterVertex> lash;
            const float lashAlpha = std::clamp((blinks[eye] - 0.6f) / 0.3f, 0.0f, 1.0f);
            constexpr int kLidSegments = 10;
            for (int i = 0; i <= kLidSegments; ++i) {
                const float t = static_cast<float>(i) / kLidSegments;
                const Point upper = Curve(ring[0], upperMid, ring[3], t);
                const Point lower = Curve(ring[0], lowerMid, ring[3], t);
                const Point raised = Mix(centre, upper, 1.35f);
                const Point fallen = Mix(upper, Mix(centre, lower, 1.1f), blinks[eye]);
                top.push_back(Vertex(raised, skinRed * 0.97f, skinGreen * 0.95f, skinBlue * 0.95f));
                edge.push_back(
                    Vertex(fallen, skinRed * 0.86f, skinGreen * 0.82f, skinBlue * 0.82f));
                lash.push_back(
                    Vertex({fallen.x, fallen.y - 0.08f * height}, 0.1f, 0.07f, 0.07f, lashAlpha));
            }
            Strip(rasterizer, top, edge, {});
            if (lashAlpha > 0.0f) {
                std::vector<RasterVertex> below = edge;
                for (RasterVertex& v : below) {
                    v.y += 0.08f * height;
                    v.red = 0.1f, v.green = 0.07f, v.blue = 0.07f, v.alpha = lashAlpha;
                }
                Strip(rasterizer, lash, below, {});
            }
        }
    }

    // The face mesh.
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        rasterizer.DrawTriangle(mesh[static_cast<std::size_t>(triangles[t])],
                                mesh[static_cast<std::size_t>(triangles[t + 1])],
                                mesh[static_cast<std::size_t>(triangles[t + 2])],
                                {&pics.face, smooth});
    }

    // The inside of the mouth where the lips have parted.
    const Point left = screen[fm::kLeftMouthCorner];
    const Point right = screen[fm::kRightMouthCorner];
    const Point upperMid = screen[kUpperInner];
    const Point lowerMid = screen[kLowerInner];
    const float gap = Distance(upperMid, lowerMid);
    if (gap > 0.6f) {
        std::vector<Point> upper;
        std::vector<Point> lower;
        for (int i = 0; i <= kCurveSegments; ++i) {
            const float t = static_cast<float>(i) / kCurveSegments;
            upper.push_back(Curve(left, upperMid, right, t));
            lower.push_back(Curve(left, lowerMid, right, t));
        }
        std::vector<RasterVertex> top;
        std::vector<RasterVertex> bottom;
        for (int i = 0; i <= kCurveSegments; ++i) {
            top.push_back(Vertex(upper[static_cast<std::size_t>(i)], 0.30f, 0.07f, 0.09f));
            bottom.push_back(Vertex(lower[static_cast<std::size_t>(i)], 0.45f, 0.12f, 0.14f));
        }
        Strip(rasterizer, top, bottom, {});
        // Upper teeth hang from the upper lip, lower teeth stand on the lower one.
        const float teethHeight = 0.13f * mouthWidth_;
        const bool teethTexture = pictureHasPixels(&pics.teeth);
        std::vector<RasterVertex> teethTop;
        std::vector<RasterVertex> teethBottom;
        std::vector<RasterVertex> lowTop;
        std::vector<RasterVertex> lowBottom;
        for (int i = 0; i <= kCurveSegments; ++i) {
            const float t = static_cast<float>(i) / kCurveSegments;
            const Point a = upper[static_cast<std::size_t>(i)];
            const Point b = lower[static_cast<std::size_t>(i)];
            const float open = Distance(a, b);
            const float hang = std::min(teethHeight, open * 0.55f) / std::max(open, 1e-3f);
            // Teeth fade out where the lips barely part, so the corners show no white seam.
            const float show = std::clamp((open - 1.0f) / 3.0f, 0.0f, 1.0f);
            RasterVertex v1 = Vertex(a, 0.96f, 0.95f, 0.9f, show);
            RasterVertex v2 = Vertex(Mix(a, b, hang), 0.86f, 0.85f, 0.8f, show);
            v1.u = v2.u = t * static_cast<float>(pics.teeth.width);
            v1.v = 0;
            v2.v = static_cast<float>(pics.teeth.height) *
                   std::min(1.0f, std::min(teethHeight, open * 0.55f) / teethHeight);
            teethTop.push_back(v1);
            teethBottom.push_back(v2);
            const float stand = std::min(0.7f * teethHeight, open * 0.3f) / std::max(open, 1e-3f);
            lowTop.push_back(Vertex(Mix(b, a, stand), 0.82f, 0.8f, 0.76f, show));
            lowBottom.push_back(Vertex(b, 0.9f, 0.88f, 0.84f, show));
        }
        Strip(rasterizer, lowTop, lowBottom, {});
        Strip(rasterizer, teethTop, teethBottom, {teethTexture ? &pics.teeth : nullptr, smooth});
    }
    // The tongue: inside the mouth for the shapes that show it, out over the lip when poked out.
    float tongue = 0.0f;
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        tongue += PoseOfMouthShape(shape).tongue * frame.mouth[static_cast<std::size_t>(shape)];
    }
    const float poke = std::clamp(x[kExprTongueOut], 0.0f, 1.0f);
    if ((tongue > 0.05f && gap > 1.0f) || poke > 0.02f) {
        const bool textured = pictureHasPixels(&pics.tongue);
        const Point base = Mix(upperMid, lowerMid, 0.55f);
        const float half = 0.28f * mouthWidth_;
        const float length = poke * 0.45f * mouthWidth_ + tongue * 0.35f * gap;
        const Point down = {lowerMid.x - upperMid.x, lowerMid.y - upperMid.y};
        const float dl = std::max(Distance(upperMid, lowerMid), 1e-3f);
        const Point dir = poke > 0.02f ? Point{0.0f, 1.0f} : Point{down.x / dl, down.y / dl};
        std::vector<RasterVertex> rim;
        for (int i = 0; i <= 12; ++i) {
            const float angle = kPi * i / 12.0f;  // half a round tip
            const float across = std::cos(angle) * half;
            const float along = std::sin(angle) * (length + 0.1f * mouthWidth_);
            const Point p = {base.x + across + dir.x * along, base.y + dir.y * along};
            RasterVertex v = textured ? Vertex(p, 1, 1, 1) : Vertex(p, 0.85f, 0.42f, 0.45f);
            v.u = (0.5f + 0.5f * std::cos(angle)) * static_cast<float>(pics.tongue.width);
            v.v = std::sin(angle) * static_cast<float>(pics.tongue.height);
            rim.push_back(v);
        }
        RasterVertex middle = textured ? Vertex(base, 1, 1, 1) : Vertex(base, 0.75f, 0.32f, 0.36f);
        middle.u = 0.5f * static_cast<float>(pics.tongue.width);
        middle.v = 0.0f;
        for (std::size_t i = 0; i + 1 < rim.size(); ++i) {
            rasterizer.DrawTriangle(middle, rim[i], rim[i + 1],
                                    {textured ? &pics.tongue : nullptr, smooth});
        }
    }

    // Blush on the cheeks.
    const float blush = std::clamp(x[kExprBlush], 0.0f, 1.0f);
    if (blush > 0.01f) {
        for (int side = 0; side < 2; ++side) {
            const Point eye = side == 0 ? Mean(screen, 36, 41) : Mean(screen, 42, 47);
            const Point corner = screen[side == 0 ? fm::kLeftMouthCorner : fm::kRightMouthCorner];
            Point centre = Mix(eye, corner, 0.5f);
            centre.x += (side == 0 ? -1.0f : 1.0f) * 0.25f * mouthWidth_;
            std::vector<RasterVertex> rim;
            for (int i = 0; i < 20; ++i) {
                const float angle = 2.0f * kPi * i / 20.0f;
                rim.push_back(Vertex({centre.x + 0.45f * eyeWidth_ * std::cos(angle),
                                      centre.y + 0.3f * eyeWidth_ * std::sin(angle)},
                                     0.95f, 0.3f, 0.35f, 0.0f));
            }
            Fan(rasterizer, Vertex(centre, 0.95f, 0.3f, 0.35f, 0.5f * blush), rim, {});
        }
    }
}

}  // namespace zo
