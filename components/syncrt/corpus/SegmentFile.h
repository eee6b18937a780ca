#pragma once

#include <string_view>
#include <vector>

#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace zo::syncrt {

// Reads the segment file Festival writes ("#" line, then "END 100 NAME" lines,
// END in seconds) into phones that start where the one before ends, in 16 kHz
// samples. False for a file that is not one.
bool ParseSegments(std::string_view text, std::vector<Phone>& out);

}  // namespace zo::syncrt
