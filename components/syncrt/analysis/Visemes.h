#pragma once

#include <array>
#include <string_view>

namespace zo::syncrt {

// The mouth shapes the component tells apart, in the order of their numbers.
enum Viseme : int {
    kSil,
    kPP,
    kFF,
    kTH,
    kDD,
    kKK,
    kCH,
    kSS,
    kNN,
    kRR,
    kAA,
    kE,
    kIH,
    kOH,
    kOU,
    kVisemeCount
};

// The names by which the host knows the visemes ("sil", "PP", ..., "ou").
const char* VisemeName(int viseme);

// The viseme of a name, or -1 for a name that is none of them.
int VisemeFromName(std::string_view name);

// Four shapes a viewer tells apart at a glance: lips together, a mouth open on
// a vowel, rounded lips, and the narrow opening of most consonants.
enum class MouthShape { kClosed, kOpen, kRound, kNarrow };

MouthShape ShapeOf(int viseme);

// Whether the lips touch: silence and the bilabial closure.
inline bool IsClosed(int viseme) {
    return ShapeOf(viseme) == MouthShape::kClosed;
}

}  // namespace zo::syncrt
