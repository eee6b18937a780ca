#pragma once

#include "app/controller/ControllerParts.h"

namespace zo {

// The controller's parts as the product has them: the face player control,
// the voice pipeline, the cameras, the emotion tables, the device module and
// the web notice over HTTP.
ControllerParts MakeProductParts();

}  // namespace zo
