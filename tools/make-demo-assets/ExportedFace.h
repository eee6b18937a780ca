#pragma once

#include <string>

#include "tools/make-demo-assets/FaceArt.h"

namespace zo::demo {

// Writes a face as the authoring program exports it: a "cm0" package with
// the thumbnail, the face picture with its alpha, the background and iris
// pictures, the control points ("ctr", version 2) and the head, eye and mouth
// parameter records. False, with the reason traced, when writing fails.
bool WriteExportedFace(const std::string& path, const FaceStyle& style, const DrawnFace& face);

}  // namespace zo::demo
