#pragma once

#include <string_view>

namespace zo::syncrt {

// The viseme of a phoneme in the synthesiser's phoneme notation (as its
// phoneme events report them: "p", "aI", "u:", "_:", ...). Returns -1 for a
// breath "h", whose mouth is that of the sound after it.
int VisemeOfPhoneme(std::string_view phoneme);

// The viseme of a phone of the ARPAbet-like set ("pau", "aa", "hh", "p", ...);
// -1 for "hh", as for the breath above.
int VisemeOfArpabetPhone(std::string_view phone);

// The viseme of a phone of a SAMPA-like set as recorded voices of other
// languages use it: "#" is silence, digits mark stress and ":" length.
int VisemeOfSampaPhone(std::string_view phone);

// Stops and affricates: their phoneme event comes at the release, and the
// closure before it belongs to them.
bool IsStop(std::string_view phoneme);

}  // namespace zo::syncrt
