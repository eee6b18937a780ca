#pragma once

#include <string_view>

namespace zo::syncrt {

// The viseme of a phoneme in the synthesiser's phoneme notation (as its
// phoneme events report them: "p", "aI", "u:", "_:", ...). Returns -1 for a
// breath "h", whose mouth is that of the sound after it.
int VisemeOfPhoneme(std::string_view phoneme);

// Stops and affricates: their phoneme event comes at the release, and the
// closure before it belongs to them.
bool IsStop(std::string_view phoneme);

}  // namespace zo::syncrt
