#include "components/faceplayer/MouthShapes.h"

namespace zo {

MouthPose PoseOfMouthShape(int shape) {
    //                           open  width corners upper lower tongue
    static const MouthPose kPoses[kMouthShapeCount] = {
        /* rest         */ {0.00f, 0.00f, 0.00f, 0.00f, 0.00f, 0.0f},
        /* pressed      */ {0.00f, -0.05f, -0.05f, -0.05f, -0.05f, 0.0f},
        /* lip bite     */ {0.10f, 0.05f, 0.00f, 0.15f, -0.15f, 0.0f},
        /* tongue teeth */ {0.22f, 0.05f, 0.00f, 0.05f, 0.05f, 1.0f},
        /* tongue up    */ {0.25f, 0.05f, 0.00f, 0.05f, 0.05f, 0.3f},
        /* back         */ {0.35f, 0.00f, 0.00f, 0.00f, 0.05f, 0.0f},
        /* pouted       */ {0.18f, -0.45f, 0.00f, 0.10f, 0.05f, 0.0f},
        /* teeth        */ {0.12f, 0.25f, 0.05f, 0.15f, 0.10f, 0.0f},
        /* nasal        */ {0.12f, 0.00f, 0.00f, 0.00f, 0.00f, 0.2f},
        /* rounded      */ {0.25f, -0.35f, 0.00f, 0.05f, 0.00f, 0.0f},
        /* open         */ {0.85f, 0.10f, 0.00f, 0.05f, 0.20f, 0.0f},
        /* spread       */ {0.45f, 0.35f, 0.05f, 0.10f, 0.10f, 0.0f},
        /* smile        */ {0.25f, 0.45f, 0.15f, 0.10f, 0.05f, 0.0f},
        /* round        */ {0.80f, -0.80f, 0.00f, 0.10f, 0.10f, 0.0f},
        /* small round  */ {0.32f, -0.95f, 0.00f, 0.05f, 0.00f, 0.0f},
    };
    if (shape < 0 || shape >= kMouthShapeCount) {
        return kPoses[kMouthRest];
    }
    return kPoses[shape];
}

}  // namespace zo
