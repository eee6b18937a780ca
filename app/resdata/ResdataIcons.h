#pragma once

// The icons of the resource module as PNG bytes, generated from icon102.png
// (large window icon) and icon105.png (small icon, tray).

namespace zo::resdata {
#include "Icon102.inc"
#include "Icon105.inc"
}  // namespace zo::resdata
