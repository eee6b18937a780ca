#pragma once

#include "components/faceplayer/EmotionScript.h"

namespace zo::demo {

// Short sounds for the demo scripts, made here from sine partials so that no
// recording has to ship with the program.

// A soft two-note chime, about 0.9 seconds.
EmotionScript::Sound Chime();

// Five falling "ha" bursts, 2 seconds, timed to a laughing jaw.
EmotionScript::Sound Laugh();

}  // namespace zo::demo
