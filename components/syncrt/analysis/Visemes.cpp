/*
 * Maps viseme numbers to the host's names and back, and groups the visemes into four mouth shapes.
 */
#include "components/syncrt/analysis/Visemes.h"

namespace zo::syncrt {

namespace {

constexpr std::array<const char*, kVisemeCount> kNames = {
    "sil", "PP", "FF", "TH", "DD", "kk", "CH", "SS", "nn", "RR", "aa", "E", "ih", "oh", "ou"};

}  // namespace

const char* VisemeName(int viseme) {
    // Out-of-range numbers are caught before kNames is indexed.
    if (viseme < 0 || viseme >= kVisemeCount) {
        return "";
    }
    return kNames[static_cast<std::size_t>(viseme)];
}

// Linear, case-sensitive search: "aa" gives 10 and "AA" gives -1.
int VisemeFromName(std::string_view name) {
    for (int v = 0; v < kVisemeCount; ++v) {
        if (name == kNames[static_cast<std::size_t>(v)]) {
            return v;
        }
    }
    return -1;
}

MouthShape ShapeOf(int viseme) {
    switch (viseme) {
        case kSil:
        case kPP:
            return MouthShape::kClosed;
        case kAA:
        case kE:
        case kIH:
            return MouthShape::kOpen;
        case kOH:
        case kOU:
            return MouthShape::kRound;
        // Covers FF through RR, and any number outside the enum.
        default:
            return MouthShape::kNarrow;
    }
}

}  // namespace zo::syncrt
