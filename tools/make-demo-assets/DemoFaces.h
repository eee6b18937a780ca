#pragma once

#include <vector>

#include "tools/make-demo-assets/FaceArt.h"

namespace zo::demo {

// The faces shipped with the program, and the plain face shown when none is chosen.
std::vector<FaceStyle> DemoFaceStyles();
FaceStyle PlaceholderStyle();

}  // namespace zo::demo
