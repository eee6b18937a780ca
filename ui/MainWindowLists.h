#pragma once

// How the main window's two browser lists are set up: the emotion list in
// "^emotion" (the shipped scripts, in the names' order) and the face list in
// "^face" (shipped or user faces, sorted by name), both with package
// thumbnails, labels in tooltips only, one item at a time.

#include "components/browser/CZoFMInfo.h"

namespace zo {

CZoFMInfo EmotionListInfo();
CZoFMInfo FaceListInfo();
// Whether the list is sorted by name (the face list) or keeps the names'
// order (the emotion list).
inline constexpr bool kFaceListSorted = true;

}  // namespace zo
