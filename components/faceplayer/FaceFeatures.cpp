#include "components/faceplayer/FaceFeatures.h"

#include <array>
#include <cmath>

#include "components/facemodel/FaceModelRecords.h"
#include "components/faceplayer/MouthShapes.h"
#include "picture/PictureRoutines.h"

namespace zo {

namespace {

using Point = FaceRig::Point;
namespace fm = facemodel;

constexpr float kPi = 3.14159265f;
constexpr int kCurveSegments = 12;  // along the mouth
constexpr int kLidSegments = 10;
constexpr int kRoundSegments = 24;
// How far behind the face's surface the eyes and the mouth's inside sit, in
// depths of the face: enough for a little parallax as the head turns, not so
// much that they slide out of their openings.
constexpr float kEyeRecess = 0.04f;
constexpr float kMouthRecess = 0.06f;
constexpr float kInFront = -0.01f;

Point Offset(Point p, float dx, float dy) {
    return {p.x + dx, p.y + dy};
}

// An eye opening: its six handles (corner, upper lid twice, other corner,
// lower lid twice), centre and size.
struct EyeRing {
    std::array<Point, 6> p;
    Point centre;
    float width = 0.0f;
    float height = 0.0f;
    Point upperMid;
    Point lowerMid;
};

EyeRing RingOf(const FaceMeasures& face, int eye) {
    EyeRing ring;
    const int first = eye == 0 ? fm::kLeftEyeFirst : fm::kRightEyeFirst;
    for (int i = 0; i < 6; ++i) {
        ring.p[static_cast<std::size_t>(i)] = face.rest[static_cast<std::size_t>(first + i)];
    }
    ring.centre = Mean(face.rest, first, first + 5);
    ring.width = Distance(ring.p[0], ring.p[3]);
    ring.height = 0.5f * (Distance(ring.p[1], ring.p[5]) + Distance(ring.p[2], ring.p[4]));
    ring.upperMid = Mix(ring.p[1], ring.p[2], 0.5f);
    ring.lowerMid = Mix(ring.p[5], ring.p[4], 0.5f);
    return ring;
}

// The lid's edge along the opening's upper edge, and where it falls to when
// the eye is closed: past the lower edge by `overshoot` of the way from the
// centre, so no white shows even before the lid is all the way down. Behind
// the face the overshoot is hidden; over painted eyes it must stay small.
struct LidEdge {
    Point upper;
    Point fallen;
};

LidEdge LidEdgeAt(const EyeRing& ring, float t, bool behindFace) {
    const Point upper = Curve(ring.p[0], ring.upperMid, ring.p[3], t);
    const Point lower = Curve(ring.p[0], ring.lowerMid, ring.p[3], t);
    return {upper, Mix(ring.centre, lower, behindFace ? 1.3f : 1.1f)};
}

FeatureMesh NewLayer(const char* name, float recess, LayerDrive drive = LayerDrive::kAlways,
                     LayerFollows follows = LayerFollows::kSkin) {
    FeatureMesh m;
    m.name = name;
    m.recess = recess;
    m.drive = drive;
    m.follows = follows;
    return m;
}

// A layer of one eye, named for the eye it belongs to.
FeatureMesh EyeLayer(int eye, const char* left, const char* right, LayerDrive drive, float recess) {
    FeatureMesh m = NewLayer(eye == 0 ? left : right, recess, drive);
    m.eye = eye;
    return m;
}

Vector3 SkinShade(uint32_t skin, float red, float green, float blue) {
    return {static_cast<float>((skin >> 16) & 0xFF) / 255.0f * red,
            static_cast<float>((skin >> 8) & 0xFF) / 255.0f * green,
            static_cast<float>(skin & 0xFF) / 255.0f * blue};
}

// The mouth's line at rest from corner to corner through the lips' meeting point.
struct MouthLine {
    Point left;
    Point middle;
    Point right;
    float width = 0.0f;
    Point At(float t) const { return Curve(left, middle, right, t); }
};

MouthLine MouthLineOf(const FaceMeasures& face) {
    return {face.rest[fm::kLeftMouthCorner], face.rest[FaceRig::kUpperInner],
            face.rest[fm::kRightMouthCorner], face.mouthWidth};
}

// A band along the mouth line between `from` and `to` (fractions of the
// line), `above` and `below` it, in fractions of the mouth's width.
void MouthBand(FeatureMesh& m, const MouthLine& line, float from, float to, float above,
               float below, Vector3 topColour, Vector3 bottomColour, const ImageContext* texture) {
    std::vector<int> top;
    std::vector<int> bottom;
    for (int i = 0; i <= kCurveSegments; ++i) {
        const float s = static_cast<float>(i) / kCurveSegments;
        const Point p = line.At(from + (to - from) * s);
        top.push_back(m.AddVertex(Offset(p, 0.0f, -above * line.width), topColour));
        bottom.push_back(m.AddVertex(Offset(p, 0.0f, below * line.width), bottomColour));
        if (texture != nullptr) {
            const float u = s * static_cast<float>(texture->width);
            m.uv.push_back({u, 0.0f});
            m.uv.push_back({u, static_cast<float>(texture->height)});
        }
    }
    m.AddStrip(top, bottom);
}

// A tongue: half a round whose tip points `tip` (1 down, -1 up) from a
// straight base through `base`, textured with the tip at the picture's bottom.
std::vector<int> TongueShape(FeatureMesh& m, Point base, float halfWidth, float length, float tip,
                             const ImageContext* picture) {
    const bool textured = pictureHasPixels(picture);
    m.texture = textured ? picture : nullptr;
    const float w = textured ? static_cast<float>(picture->width) : 0.0f;
    const float h = textured ? static_cast<float>(picture->height) : 0.0f;
    const int centre =
        m.AddVertex(base, textured ? Vector3{1, 1, 1} : Vector3{0.75f, 0.32f, 0.36f});
    if (textured) {
        m.uv.push_back({0.5f * w, 0.0f});
    }
    std::vector<int> rim;
    for (int i = 0; i <= kCurveSegments; ++i) {
        const float angle = kPi * static_cast<float>(i) / kCurveSegments;
        const Point p = {base.x + std::cos(angle) * halfWidth,
                         base.y + tip * std::sin(angle) * length};
        rim.push_back(m.AddVertex(p, textured ? Vector3{1, 1, 1} : Vector3{0.85f, 0.42f, 0.45f}));
        if (textured) {
            m.uv.push_back({(0.5f + 0.5f * std::cos(angle)) * w, std::sin(angle) * h});
        }
    }
    m.AddFan(centre, rim, false);
    return rim;
}

}  // namespace

float Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

Point Mean(const FaceRig::Handles& h, int first, int last) {
    Point sum;
    for (int i = first; i <= last; ++i) {
        sum.x += h[static_cast<std::size_t>(i)].x;
        sum.y += h[static_cast<std::size_t>(i)].y;
    }
    const float n = static_cast<float>(last - first + 1);
    return {sum.x / n, sum.y / n};
}

Point Curve(Point a, Point m, Point b, float t) {
    const Point chord = Mix(a, b, t);
    const float bulge = 4.0f * t * (1.0f - t);
    const Point mid = Mix(a, b, 0.5f);
    return {chord.x + (m.x - mid.x) * bulge, chord.y + (m.y - mid.y) * bulge};
}

int FeatureMesh::AddVertex(Point at, Vector3 rgb, float opacity, int8_t lipSide) {
    rest.push_back(at);
    colour.push_back(rgb);
    alpha.push_back(opacity);
    side.push_back(lipSide);
    return static_cast<int>(rest.size()) - 1;
}

void FeatureMesh::AddStrip(const std::vector<int>& top, const std::vector<int>& bottom) {
    for (std::size_t i = 0; i + 1 < top.size() && i + 1 < bottom.size(); ++i) {
        triangles.insert(triangles.end(), {top[i], top[i + 1], bottom[i + 1]});
        triangles.insert(triangles.end(), {top[i], bottom[i + 1], bottom[i]});
    }
}

void FeatureMesh::AddFan(int centre, const std::vector<int>& rim, bool closed) {
    const std::size_t n = rim.size();
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        triangles.insert(triangles.end(), {centre, rim[i], rim[(i + 1) % n]});
    }
}

FeatureMesh EyeWhite(const FaceMeasures& face, int eye) {
    const EyeRing ring = RingOf(face, eye);
    FeatureMesh m =
        EyeLayer(eye, "left eye white", "right eye white", LayerDrive::kAlways, kEyeRecess);
    const int centre = m.AddVertex(ring.centre, {0.97f, 0.97f, 0.96f});
    std::vector<int> rim;
    for (const Point& p : ring.p) {
        // A little larger than the opening, so no gap shows at its edge.
        rim.push_back(m.AddVertex(Mix(ring.centre, p, 1.25f), {0.93f, 0.92f, 0.90f}));
    }
    m.AddFan(centre, rim, true);
    return m;
}

FeatureMesh Iris(const FaceMeasures& face, int eye, const ImageContext* picture) {
    const EyeRing ring = RingOf(face, eye);
    FeatureMesh m = EyeLayer(eye, "left iris", "right iris", LayerDrive::kAlways, kEyeRecess);
    m.gazeReach = {0.28f * ring.width, 0.3f * ring.height};
    const bool textured = pictureHasPixels(picture);
    m.texture = textured ? picture : nullptr;
    const float w = textured ? static_cast<float>(picture->width) : 0.0f;
    const float h = textured ? static_cast<float>(picture->height) : 0.0f;
    const float radius = 0.22f * ring.width;
    const int centre =
        m.AddVertex(ring.centre, textured ? Vector3{1, 1, 1} : Vector3{0.2f, 0.3f, 0.2f});
    if (textured) {
        m.uv.push_back({0.5f * w, 0.5f * h});
    }
    std::vector<int> rim;
    for (int i = 0; i < kRoundSegments; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / kRoundSegments;
        rim.push_back(
            m.AddVertex(Offset(ring.centre, radius * std::cos(angle), radius * std::sin(angle)),
                        textured ? Vector3{1, 1, 1} : Vector3{0.30f, 0.45f, 0.30f}));
        if (textured) {
            m.uv.push_back(
                {(0.5f + 0.5f * std::cos(angle)) * w, (0.5f + 0.5f * std::sin(angle)) * h});
        }
    }
    m.AddFan(centre, rim, true);
    if (!textured) {
        // Without an iris picture the pupil is drawn over a plain iris.
        const int pupil = m.AddVertex(ring.centre, {0.02f, 0.02f, 0.02f});
        std::vector<int> pupilRim;
        for (int i = 0; i < kRoundSegments; ++i) {
            const float angle = 2.0f * kPi * static_cast<float>(i) / kRoundSegments;
            pupilRim.push_back(m.AddVertex(Offset(ring.centre, 0.45f * radius * std::cos(angle),
                                                  0.45f * radius * std::sin(angle)),
                                           {0.05f, 0.05f, 0.05f}));
        }
        m.AddFan(pupil, pupilRim, true);
    }
    return m;
}

FeatureMesh Lid(const FaceMeasures& face, int eye, bool behindFace) {
    const EyeRing ring = RingOf(face, eye);
    FeatureMesh m = EyeLayer(eye, "left lid", "right lid", LayerDrive::kLid,
                             behindFace ? kEyeRecess : kInFront);
    m.pales = true;
    std::vector<int> top;
    std::vector<int> edge;
    for (int i = 0; i <= kLidSegments; ++i) {
        const LidEdge e = LidEdgeAt(ring, static_cast<float>(i) / kLidSegments, behindFace);
        // The lid reaches above the opening: behind the face, hidden under the
        // skin; over painted eyes, far enough to cover paint that strays past
        // the control points.
        const Point from = Mix(ring.centre, e.upper, behindFace ? 1.35f : 1.25f);
        top.push_back(m.AddVertex(from, SkinShade(face.skin, 0.97f, 0.95f, 0.95f)));
        m.own.push_back({});
        m.anchor.push_back(from);
        edge.push_back(m.AddVertex(e.upper, SkinShade(face.skin, 0.86f, 0.82f, 0.82f)));
        m.own.push_back({e.fallen.x - e.upper.x, e.fallen.y - e.upper.y});
        m.anchor.push_back(e.fallen);
    }
    m.AddStrip(top, edge);
    return m;
}

FeatureMesh Lash(const FaceMeasures& face, int eye, bool behindFace) {
    const EyeRing ring = RingOf(face, eye);
    FeatureMesh m = EyeLayer(eye, "left lashes", "right lashes", LayerDrive::kLash,
                             behindFace ? kEyeRecess : kInFront);
    const float half = 0.08f * ring.height;
    std::vector<int> top;
    std::vector<int> bottom;
    for (int i = 0; i <= kLidSegments; ++i) {
        const LidEdge e = LidEdgeAt(ring, static_cast<float>(i) / kLidSegments, behindFace);
        const Point fall = {e.fallen.x - e.upper.x, e.fallen.y - e.upper.y};
        top.push_back(m.AddVertex(Offset(e.upper, 0.0f, -half), {0.1f, 0.07f, 0.07f}));
        bottom.push_back(m.AddVertex(Offset(e.upper, 0.0f, half), {0.1f, 0.07f, 0.07f}));
        m.own.push_back(fall);
        m.own.push_back(fall);
        m.anchor.push_back(e.fallen);
        m.anchor.push_back(e.fallen);
    }
    m.AddStrip(top, bottom);
    return m;
}

FeatureMesh MouthInside(const FaceMeasures& face) {
    const MouthLine line = MouthLineOf(face);
    FeatureMesh m = NewLayer("mouth inside", kMouthRecess);
    // Beyond the corners too, for smiles pull the opening wider.
    const float beyond = 0.15f * line.width;
    const MouthLine wide = {Offset(line.left, -beyond, 0.0f), line.middle,
                            Offset(line.right, beyond, 0.0f), line.width};
    std::vector<int> roof;
    std::vector<int> middle;
    std::vector<int> floor;
    for (int i = 0; i <= kCurveSegments; ++i) {
        const Point p = wide.At(static_cast<float>(i) / kCurveSegments);
        roof.push_back(
            m.AddVertex(Offset(p, 0.0f, -0.25f * line.width), {0.5f, 0.2f, 0.23f}, 1.0f, -1));
        middle.push_back(m.AddVertex(p, {0.25f, 0.06f, 0.08f}));
        floor.push_back(
            m.AddVertex(Offset(p, 0.0f, 0.3f * line.width), {0.45f, 0.12f, 0.14f}, 1.0f, 1));
    }
    m.AddStrip(roof, middle);
    m.AddStrip(middle, floor);
    return m;
}

FeatureMesh LowerTeeth(const FaceMeasures& face) {
    FeatureMesh m =
        NewLayer("lower teeth", kMouthRecess * 0.9f, LayerDrive::kAlways, LayerFollows::kJaw);
    // Their edge stands a little above the lips' line, behind the upper
    // teeth while the jaw is closed.
    MouthBand(m, MouthLineOf(face), 0.12f, 0.88f, 0.01f, 0.15f, {0.82f, 0.8f, 0.76f},
              {0.9f, 0.88f, 0.84f}, nullptr);
    return m;
}

FeatureMesh UpperTeeth(const FaceMeasures& face, const ImageContext* picture) {
    FeatureMesh m =
        NewLayer("upper teeth", kMouthRecess * 0.8f, LayerDrive::kAlways, LayerFollows::kSkull);
    const bool textured = pictureHasPixels(picture);
    m.texture = textured ? picture : nullptr;
    MouthBand(m, MouthLineOf(face), 0.1f, 0.9f, 0.02f, 0.065f, {0.96f, 0.95f, 0.9f},
              {0.86f, 0.85f, 0.8f}, m.texture);
    return m;
}

FeatureMesh Tongue(const FaceMeasures& face, const ImageContext* picture) {
    const MouthLine line = MouthLineOf(face);
    FeatureMesh m =
        NewLayer("tongue", kMouthRecess * 0.7f, LayerDrive::kAlways, LayerFollows::kJaw);
    // At rest it lies low, under the lower lip; the shapes that show it raise
    // it, as far as between the teeth.
    const Point base = Offset(line.middle, 0.0f, 0.3f * line.width);
    TongueShape(m, base, 0.28f * line.width, 0.22f * line.width, -1.0f, picture);
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        const float raise = PoseOfMouthShape(shape).tongue;
        if (raise > 0.0f) {
            m.extra.emplace_back(
                shape, std::vector<Point>(m.rest.size(), Point{0.0f, -raise * 0.11f * line.width}));
        }
    }
    return m;
}

FeatureMesh TongueTip(const FaceMeasures& face, const ImageContext* picture) {
    const MouthLine line = MouthLineOf(face);
    FeatureMesh m = NewLayer("tongue tip", kInFront, LayerDrive::kTongueTip);
    // Laid out poked all the way out; its own morph draws it back in.
    const float reach = 0.45f * line.width;
    const std::vector<int> rim =
        TongueShape(m, line.middle, 0.28f * line.width, reach + 0.1f * line.width, 1.0f, picture);
    m.own.assign(m.rest.size(), Point{});
    for (std::size_t i = 0; i < rim.size(); ++i) {
        const float angle = kPi * static_cast<float>(i) / kCurveSegments;
        m.own[static_cast<std::size_t>(rim[i])] = {0.0f, -std::sin(angle) * reach};
    }
    return m;
}

FeatureMesh Blush(const FaceMeasures& face, int cheek) {
    FeatureMesh m =
        NewLayer(cheek == 0 ? "left blush" : "right blush", kInFront, LayerDrive::kBlush);
    const Point eye = cheek == 0 ? Mean(face.rest, fm::kLeftEyeFirst, fm::kLeftEyeLast)
                                 : Mean(face.rest, fm::kRightEyeFirst, fm::kRightEyeLast);
    const Point corner = face.rest[cheek == 0 ? fm::kLeftMouthCorner : fm::kRightMouthCorner];
    const Point centre =
        Offset(Mix(eye, corner, 0.5f), (cheek == 0 ? -0.25f : 0.25f) * face.mouthWidth, 0.0f);
    const Vector3 red = {0.95f, 0.3f, 0.35f};
    const int middle = m.AddVertex(centre, red, 0.5f);
    std::vector<int> rim;
    for (int i = 0; i < 20; ++i) {
        const float angle = 2.0f * kPi * static_cast<float>(i) / 20.0f;
        rim.push_back(m.AddVertex(Offset(centre, 0.45f * face.eyeWidth * std::cos(angle),
                                         0.3f * face.eyeWidth * std::sin(angle)),
                                  red, 0.0f));
    }
    m.AddFan(middle, rim, true);
    return m;
}

}  // namespace zo
