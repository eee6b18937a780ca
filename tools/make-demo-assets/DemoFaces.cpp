/*
 * Holds the fixed face data: four named styles and a grey, hairless placeholder. Each is written
 * as an aggregate in FaceStyle's field order: a name, six three-value colours, a hair style, a
 * face shape and a flag.
 */
#include "tools/make-demo-assets/DemoFaces.h"

namespace zo::demo {

// Builds a new vector on each call. The four entries keep a fixed order, so a position always
// refers to the same face.
std::vector<FaceStyle> DemoFaceStyles() {
    return {
        {"Mira",
         {0.99f, 0.85f, 0.75f},
         {0.87f, 0.44f, 0.47f},
         {0.64f, 0.26f, 0.12f},
         {0.28f, 0.62f, 0.34f},
         {0.55f, 0.80f, 0.80f},
         {0.96f, 0.76f, 0.30f},
         HairStyle::kLong,
         FaceShape::kOval,
         true},
        {"Kofi",
         {0.52f, 0.33f, 0.21f},
         {0.47f, 0.25f, 0.21f},
         {0.10f, 0.08f, 0.07f},
         {0.42f, 0.25f, 0.10f},
         {0.98f, 0.82f, 0.45f},
         {0.22f, 0.46f, 0.76f},
         HairStyle::kCurly,
         FaceShape::kRound,
         false},
        {"Hana",
         {0.96f, 0.81f, 0.67f},
         {0.86f, 0.40f, 0.44f},
         {0.11f, 0.10f, 0.15f},
         {0.62f, 0.42f, 0.16f},
         {0.78f, 0.72f, 0.93f},
         {0.86f, 0.36f, 0.46f},
         HairStyle::kBob,
         FaceShape::kHeart,
         true},
        {"Leo",
         {0.98f, 0.83f, 0.71f},
         {0.82f, 0.49f, 0.46f},
         {0.92f, 0.74f, 0.40f},
         {0.24f, 0.50f, 0.86f},
         {0.70f, 0.85f, 0.97f},
         {0.30f, 0.62f, 0.40f},
         HairStyle::kSideSwept,
         FaceShape::kSquare,
         false},
    };
}

// Uses only near-grey colours and HairStyle::kNone, with the same oval shape as Mira and the flag
// off.
FaceStyle PlaceholderStyle() {
    return {"Blank",
            {0.82f, 0.82f, 0.84f},
            {0.70f, 0.64f, 0.66f},
            {0.50f, 0.50f, 0.54f},
            {0.45f, 0.49f, 0.54f},
            {0.90f, 0.90f, 0.92f},
            {0.66f, 0.67f, 0.71f},
            HairStyle::kNone,
            FaceShape::kOval,
            false};
}

}  // namespace zo::demo
