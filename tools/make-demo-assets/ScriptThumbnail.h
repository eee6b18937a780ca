#pragma once

#include <memory>

#include "components/faceplayer/EmotionScript.h"
#include "components/faceplayer/FaceRig.h"
#include "picture/Picture.h"

namespace zo::demo {

// The size of a shipped script's thumbnail: twice the emotion list's largest
// icon (40 x 30), so it stays sharp at 200 % scale.
inline constexpr int kScriptThumbnailWidth = 80;
inline constexpr int kScriptThumbnailHeight = 60;

// Draws `face` showing `script` at its strongest, the head and shoulders
// only, into a kScriptThumbnailWidth x kScriptThumbnailHeight picture of
// format 0 (what package thumbnails hold). False when it cannot be drawn.
bool DrawScriptThumbnail(const std::shared_ptr<const FaceRig>& face,
                         const std::shared_ptr<const EmotionScript>& script, Picture* thumbnail);

}  // namespace zo::demo
