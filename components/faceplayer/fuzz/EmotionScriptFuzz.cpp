// Fuzz target for the emotion script reader: any file must load into a script
// that keeps its own rules, or be refused with a reason. A loaded script must
// give finite channel values at every time, since they drive the face.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/faceplayer/EmotionScript.h"
#include "components/faceplayer/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const zo::fuzz::FuzzFile file("ZoEmotionScriptFuzz");
    file.Write(data, size);
    std::string reason;
    const auto script = zo::EmotionScript::Load(file.path(), &reason);
    if (script == nullptr) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    if (script->DurationMs() <= 0 ||
        script->DurationMs() > int64_t{zo::EmotionScript::kMaxDurationMs}) {
        std::abort();
    }
    for (const zo::EmotionScript::Track& track : script->Tracks()) {
        if (track.keys.empty() || track.keys.size() > zo::EmotionScript::kMaxKeys) {
            std::abort();
        }
    }
    const int64_t duration = script->DurationMs();
    for (int64_t time : {int64_t{-1}, int64_t{0}, duration / 3, duration / 2, duration - 1,
                         duration, duration + 1000}) {
        zo::ExpressionWeights weights{};
        script->Sample(time, &weights);
        for (float weight : weights) {
            if (!std::isfinite(weight)) {
                std::abort();
            }
        }
    }
    return 0;
}
