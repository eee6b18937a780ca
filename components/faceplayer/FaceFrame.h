#pragma once

#include <array>

#include "components/faceplayer/FaceMotion.h"
#include "components/faceplayer/VisemeTrack.h"

namespace zo {

// The expression channels of the face: what emotion scripts animate, each a
// weight from 0 (absent) to 1 (full), beside three head channels in degrees
// and two gaze channels (-1 to 1) that add to the host's.
enum ExpressionChannel : int {
    kExprSmile = 0,    // mouth corners up and wide, cheeks raised, eyes narrowed a little
    kExprSad,          // corners down, inner brows up
    kExprBrowsUp,      // both brows raised (surprise, wonder)
    kExprBrowsDown,    // brows lowered and drawn together (anger)
    kExprEyesWide,     // lids wide open
    kExprEyesClosed,   // both lids down (sleep, bliss)
    kExprWinkLeft,     // the left eye in the picture closes
    kExprWinkRight,    // the right eye in the picture closes
    kExprJawOpen,      // the mouth opens (surprise, laughter, yawn)
    kExprPucker,       // lips pushed into a small round (kiss, whistle)
    kExprTongueOut,    // tongue out over the lower lip
    kExprBlush,        // cheeks redden
    kExprLipsPressed,  // lips pressed thin (sealed, stubborn)
    kExprSmirk,        // the left corner alone pulls up
    kExprSneer,        // upper lip raised, nose wrinkled (disgust)
    kExprPale,         // the face turns greenish-pale (sickness)
    kExprHeadYaw,      // degrees
    kExprHeadPitch,    // degrees, downwards
    kExprHeadRoll,     // degrees, clockwise
    kExprGazeX,        // -1 to 1, to the picture's right
    kExprGazeY,        // -1 to 1, upwards
    kExpressionChannelCount
};

inline constexpr int kExpressionMorphCount = kExprHeadYaw;  // channels that are morphs

using ExpressionWeights = std::array<float, kExpressionChannelCount>;

// Everything that decides one picture of the face.
struct FaceFrame {
    FaceMotionPose motion;
    VisemeTrack::Weights mouth{};
    ExpressionWeights expressions{};
};

}  // namespace zo
