#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/faceplayer/EmotionScript.h"
#include "picture/ImageContext.h"

namespace zo::demo {

// One emotion script shipped with the program.
struct DemoScript {
    std::string file;   // "_skype_01.vxs" ...
    std::string title;  // what it shows, stored as the script's description
    uint32_t durationMs = 0;
    std::vector<EmotionScript::Track> tracks;
    EmotionScript::Sound sound;  // no samples: the script is silent
};

// The 25 scripts the built-in emoticons play, in the emoticons' order.
std::vector<DemoScript> DemoScripts();

// Writes one as an "xs0" package, with its thumbnail ("thm") when one is
// given; false when the file cannot be written.
bool WriteScript(const std::string& path, const DemoScript& script,
                 const ImageContext* thumbnail = nullptr);

}  // namespace zo::demo
