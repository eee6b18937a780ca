/*
 * Maps phone names from three notations to viseme ids. ARPAbet-like names are looked up exactly,
 * and unknown ones are silence. SAMPA-like names lose trailing length marks and stress digits, get
 * a few special cases, and then use the espeak mapping. The espeak mapping treats a leading '_' as
 * silence, then checks an exact table, then decides by first letter with kE as the default. IsStop
 * looks only at the first letter.
 */
#include "components/syncrt/speech/PhonemeVisemes.h"

#include <array>
#include <utility>

#include "components/syncrt/analysis/Visemes.h"

namespace zo::syncrt {

namespace {

// Exact names first; what is not listed falls back on its first letter.
constexpr std::array<std::pair<std::string_view, int>, 40> kExact = {{
    {"tS", kCH}, {"dZ", kCH},  {"S", kCH},  {"Z", kCH},  {"T", kTH},  {"D", kTH},  {"N", kKK},
    {"j", kIH},  {"w", kOU},   {"@L", kNN}, {"aI", kAA}, {"aU", kAA}, {"eI", kE},  {"e@", kE},
    {"i@", kIH}, {"i@3", kIH}, {"oU", kOH}, {"OI", kOH}, {"O:", kOH}, {"O@", kOH}, {"o@", kOH},
    {"0", kOH},  {"O", kOH},   {"o", kOH},  {"u:", kOU}, {"U", kOU},  {"U@", kOU}, {"u@", kOU},
    {"u", kOU},  {"V", kAA},   {"3:", kE},  {"3", kE},   {"@", kE},   {"@-", kE},  {"@2", kE},
    {"@5", kE},  {"a", kAA},   {"a#", kAA}, {"A:", kAA}, {"A@", kAA},
}};

// Every phone of the ARPAbet-like set; the diphthongs take the mouth of the
// sound they start with, which holds longer.
constexpr std::array<std::pair<std::string_view, int>, 42> kArpabet = {{
    {"pau", kSil}, {"h#", kSil}, {"aa", kAA}, {"ae", kAA}, {"ah", kAA}, {"ao", kOH}, {"aw", kAA},
    {"ax", kE},    {"ay", kAA},  {"eh", kE},  {"er", kE},  {"ey", kE},  {"ih", kIH}, {"iy", kIH},
    {"ow", kOH},   {"oy", kOH},  {"uh", kOU}, {"uw", kOU}, {"b", kPP},  {"p", kPP},  {"m", kPP},
    {"f", kFF},    {"v", kFF},   {"th", kTH}, {"dh", kTH}, {"t", kDD},  {"d", kDD},  {"k", kKK},
    {"g", kKK},    {"ng", kKK},  {"ch", kCH}, {"jh", kCH}, {"sh", kCH}, {"zh", kCH}, {"s", kSS},
    {"z", kSS},    {"n", kNN},   {"l", kNN},  {"r", kRR},  {"w", kOU},  {"y", kIH},  {"hh", -1},
}};

}  // namespace

int VisemeOfArpabetPhone(std::string_view phone) {
    for (const auto& [name, viseme] : kArpabet) {
        if (name == phone) {
            return viseme;
        }
    }
    // Names not in the table are treated as silence rather than as an error.
    return kSil;
}

int VisemeOfSampaPhone(std::string_view phone) {
    // Strips every trailing ':' and digit, so "a1" becomes "a" and "k:" becomes "k". A name made
    // only of digits and colons strips to nothing and counts as silence.
    while (!phone.empty() &&
           (phone.back() == ':' || (phone.back() >= '0' && phone.back() <= '9'))) {
        phone.remove_suffix(1);
    }
    if (phone.empty() || phone == "#" || phone == "pau") {
        return kSil;
    }
    if (phone == "J") {  // the palatal nasal
        return kNN;
    }
    if (phone == "ax") {  // the Catalan voice's neutral vowel
        return kE;
    }
    return VisemeOfPhoneme(phone);
}

int VisemeOfPhoneme(std::string_view phoneme) {
    // A leading '_' covers espeak pauses such as "_:".
    if (phoneme.empty() || phoneme.front() == '_') {
        return kSil;
    }
    for (const auto& [name, viseme] : kExact) {
        if (name == phoneme) {
            return viseme;
        }
    }
    switch (phoneme.front()) {
        case 'p':
        case 'b':
        case 'm':
            return kPP;
        case 'f':
        case 'v':
            return kFF;
        case 't':
        case 'd':
            return kDD;
        case 'k':
        case 'g':
        case 'x':
        case '?':
            return kKK;
        case 's':
        case 'z':
            return kSS;
        case 'n':
        case 'l':
        case 'L':
            return kNN;
        case 'r':
        case 'R':
            return kRR;
        // -1 tells TruthSteps to borrow the viseme of the next sound.
        case 'h':
            return -1;
        case 'a':
        case 'A':
        case 'V':
            return kAA;
        case 'e':
        case 'E':
        case '@':
        case '3':
            return kE;
        case 'i':
        case 'I':
        case 'y':
        case 'Y':
            return kIH;
        case 'o':
        case 'O':
        case '0':
            return kOH;
        case 'u':
        case 'U':
        case 'w':
            return kOU;
        // Any first letter not listed gets the neutral kE mouth.
        default:
            return kE;
    }
}

// Decides by first letter alone, so "tS", "dZ" and "t#" count as stops, as do any names starting
// with p, b, t, d, k or g.
bool IsStop(std::string_view phoneme) {
    if (phoneme.empty()) {
        return false;
    }
    switch (phoneme.front()) {
        case 'p':
        case 'b':
        case 't':
        case 'd':
        case 'k':
        case 'g':
            return true;
        default:
            return false;
    }
}

}  // namespace zo::syncrt
