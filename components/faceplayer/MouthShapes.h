#pragma once

#include <cstdint>

namespace zo {

// The mouth shapes of the face player, by the numbers that mouth keys carry
// (the numbers "Viseme.txt" maps the lip-sync component's names to). Number 0
// is the mouth at rest, which is also what a name missing from "Viseme.txt"
// gives.
enum MouthShape : int {
    kMouthRest = 0,     // lips lightly closed, relaxed
    kMouthPressed,      // lips pressed together (p, b, m)
    kMouthLipBite,      // lower lip under the upper teeth (f, v)
    kMouthTongueTeeth,  // tongue tip between the teeth (th)
    kMouthTongueUp,     // slightly open, tongue behind the teeth (t, d)
    kMouthBack,         // open, tongue back (k, g)
    kMouthPouted,       // lips pushed forward, teeth close (ch, j, sh)
    kMouthTeeth,        // teeth together, lips apart (s, z)
    kMouthNasal,        // nearly closed (n, ng)
    kMouthRounded,      // rounded and a little open (r)
    kMouthOpen,         // wide open (a)
    kMouthSpread,       // half open, corners drawn back (e)
    kMouthSmile,        // narrow, corners back (i)
    kMouthRound,        // round and open (o)
    kMouthSmallRound,   // small and round (u, w)
    kMouthShapeCount
};

// How a shape moves the mouth, in fractions of the mouth's width: how far the
// lips part, how much wider or narrower the mouth gets, how far the corners go
// up, and how far the lips push forward (shown as rounding). The mesh turns
// these into movements of the lip control points.
struct MouthPose {
    float open = 0.0f;      // 0 closed .. 1 wide open (about half the mouth's width)
    float width = 0.0f;     // -1 narrow (round) .. +1 wide
    float corners = 0.0f;   // -1 down .. +1 up
    float upperLip = 0.0f;  // raise of the upper lip alone (teeth showing)
    float lowerLip = 0.0f;  // lowering of the lower lip alone (0 for a lip bite: it rises)
    float tongue = 0.0f;    // 0 hidden .. 1 tongue tip forward
};

MouthPose PoseOfMouthShape(int shape);

}  // namespace zo
