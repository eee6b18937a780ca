#pragma once

#include <memory>

#include "app/controller/ControllerParts.h"

namespace zo {

// The voice pipeline (LipSyncEngine) and the emotion tables as the controller
// drives them.
std::unique_ptr<VoiceEngine> MakeProductVoice();
std::unique_ptr<EmotionLookup> MakeProductEmotions();

}  // namespace zo
