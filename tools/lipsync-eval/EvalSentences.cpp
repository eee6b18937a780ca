/*
 * Holds fourteen fixed English sentences in a static array and returns them as a read-only span.
 * The span stays valid for the program's lifetime, and callers see the sentences in the order
 * listed.
 */
#include "tools/lipsync-eval/EvalSentences.h"

#include <array>

namespace zo::syncrt {

namespace {

constexpr std::array<std::string_view, 14> kSentences = {
    "Peter picked a pepper from the bush.",  "My mum bought a map of Bombay.",
    "The moon is bright above the pool.",    "Please open the blue box for me.",
    "Bobby broke a plate at the party.",     "Who would go out in the snow today?",
    "Tim and Emma made a pot of lemon tea.", "The farmer fed the sheep at dawn.",
    "Good food makes a happy home.",         "Rain fell on the roof all night.",
    "I hope you remember my number.",        "Five apples and a bunch of plums.",
    "Judy saw the zebra at the zoo.",        "We need more paper and a pencil.",
};

}  // namespace

std::span<const std::string_view> EvalSentences() {
    return kSentences;
}

}  // namespace zo::syncrt
