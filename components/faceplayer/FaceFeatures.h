#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "components/faceplayer/FaceRig.h"
#include "engine/Math.h"
#include "picture/ImageContext.h"

namespace zo {

// Plane geometry the rig and its features share.
inline FaceRig::Point Mix(FaceRig::Point a, FaceRig::Point b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
float Distance(FaceRig::Point a, FaceRig::Point b);
// The mean of the handles first to last.
FaceRig::Point Mean(const FaceRig::Handles& h, int first, int last);
// A curve through a, m and b (a parabola with m at its middle), at t from 0 to 1.
FaceRig::Point Curve(FaceRig::Point a, FaceRig::Point m, FaceRig::Point b, float t);

// What a layer of the face follows when a mouth shape or expression moves the
// face: the skin around it (the movement field of the face mesh), the lower
// jaw alone, or nothing but the head (the upper teeth sit in the skull).
enum class LayerFollows { kSkin, kJaw, kSkull };

// What decides, frame by frame, whether a layer shows, how opaque it is, and
// how far its own morph goes.
enum class LayerDrive {
    kAlways,
    kFace,       // tinted by paleness where it is skin
    kLid,        // shows while its eye is (partly) closed; its morph is the blink
    kLash,       // the lid's edge, fading in as the lid comes down
    kTongueTip,  // shows while the tongue is out; its morph draws it back in
    kBlush,      // as opaque as the blush
};

// A mesh of the face scene as the rig lays it out, before it becomes an
// engine object: positions in the face picture's pixels, per-vertex colour
// and opacity, texture positions in texels of its picture, and the morphs
// that are the layer's own.
struct FeatureMesh {
    using Point = FaceRig::Point;

    const char* name = "";
    LayerDrive drive = LayerDrive::kAlways;
    LayerFollows follows = LayerFollows::kSkin;
    int eye = 0;          // the eye of a lid or lash, the iris's eye
    bool pales = false;   // turns pale with the face
    float recess = 0.0f;  // how far behind the face's surface, in depths of the face

    std::vector<Point> rest;
    // Where each vertex takes the skin's movement from, when that is not
    // where it rests (a lid's edge moves as the skin where it closes does,
    // so a closed lid meets the lower lid however the face moves); empty
    // when every vertex follows the skin at its own place.
    std::vector<Point> anchor;
    // -1 moves with the upper lip, 1 with the lower, 0 as its place decides.
    std::vector<int8_t> side;
    std::vector<Vector3> colour;  // red, green, blue, 0 to 1
    std::vector<float> alpha;
    std::vector<Point> uv;  // texels of `texture`; empty when untextured
    const ImageContext* texture = nullptr;
    std::vector<int32_t> triangles;

    // The layer's own morph at full weight (a lid's blink); empty when none.
    std::vector<Point> own;
    // Movement added to one morph target beyond what the layer follows: the
    // target's index (mouth shapes first, then expressions) and one movement
    // per vertex (the tongue rising for the shapes that show it).
    std::vector<std::pair<int, std::vector<Point>>> extra;
    // How far the layer's own node moves it for the gaze at its extremes;
    // zero for layers that do not follow the gaze.
    Point gazeReach;

    int AddVertex(Point at, Vector3 rgb, float opacity = 1.0f, int8_t lipSide = 0);
    // Triangles between two rows of vertex indices of the same length.
    void AddStrip(const std::vector<int>& top, const std::vector<int>& bottom);
    // Triangles from a centre to each pair of neighbours of a rim, closing
    // the rim when `closed`.
    void AddFan(int centre, const std::vector<int>& rim, bool closed);
};

// The measures of a face at rest that its features are laid out by.
struct FaceMeasures {
    FaceRig::Handles rest;
    float mouthWidth = 0.0f;
    float eyeWidth = 0.0f;
    uint32_t skin = 0;  // blue, green, red, alpha
};

// The layers of the eyes, back to front: white, iris (with the pupil when
// there is no iris picture). `eye` is 0 for the left eye of the picture.
FeatureMesh EyeWhite(const FaceMeasures& face, int eye);
FeatureMesh Iris(const FaceMeasures& face, int eye, const ImageContext* picture);
// The lid that comes down over an eye, and the line of its lashes: behind
// the face when the eye shows through an opening, in front of it over eyes
// painted on the face.
FeatureMesh Lid(const FaceMeasures& face, int eye, bool behindFace);
FeatureMesh Lash(const FaceMeasures& face, int eye, bool behindFace);

// The layers of the mouth, behind the face, back to front: the inside, the
// lower teeth, the upper teeth, the tongue; all larger than the mouth's
// widest opening, which is the only place they show.
FeatureMesh MouthInside(const FaceMeasures& face);
FeatureMesh LowerTeeth(const FaceMeasures& face);
FeatureMesh UpperTeeth(const FaceMeasures& face, const ImageContext* picture);
FeatureMesh Tongue(const FaceMeasures& face, const ImageContext* picture);
// In front of the face: the tongue poked out over the lower lip, and a blush
// on one cheek (0 left, 1 right).
FeatureMesh TongueTip(const FaceMeasures& face, const ImageContext* picture);
FeatureMesh Blush(const FaceMeasures& face, int cheek);

}  // namespace zo
