#pragma once

#include <array>
#include <string>

#include "tools/make-demo-assets/Canvas.h"

namespace zo::demo {

enum class HairStyle { kNone, kLong, kCurly, kBob, kSideSwept };
enum class FaceShape { kOval, kRound, kHeart, kSquare };

// What sets one demo face apart from another.
struct FaceStyle {
    std::string name;
    Colour skin;
    Colour lips;
    Colour hair;
    Colour iris;
    Colour backdrop;
    Colour shirt;
    HairStyle hair_style = HairStyle::kNone;
    FaceShape shape = FaceShape::kOval;
    bool rosy = true;  // blushed cheeks
};

// The pictures and landmarks an artist would export for one face: the face
// picture (transparent around the head and in the eye openings), the scene
// behind it (backdrop, neck and shoulders), the iris picture, and the 52
// control points in pixels of the face picture, indexed as the face model
// records number them.
struct DrawnFace {
    Canvas face;
    Canvas background;
    Canvas iris;
    std::array<Vec, 52> points{};
    Vec pivot;  // where the head turns on the neck
    Vec eyeCentres[2];
    float eyeballRadius = 0;
    float irisRadius = 0;
    float maxMouthOpening = 0;
    float lipThickness = 0;
};

inline constexpr int kArtWidth = 640;
inline constexpr int kArtHeight = 480;

DrawnFace DrawFace(const FaceStyle& style);

// What shows through the face's eye openings when the face looks ahead, as
// the face player draws it: the eye whites and the irises, on a transparent
// canvas of the face's size.
Canvas DrawEyesAtRest(const DrawnFace& face);

}  // namespace zo::demo
