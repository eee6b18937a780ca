#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zo {

// Splits a text at a separator (a substring), trimming white space around
// every element; runs of spaces between words therefore collapse when the
// separator is a space. With a limit above 0, after that many separators the
// rest of the text (left-trimmed, inner spaces kept) becomes the last element,
// so the result has at most limit + 1 elements. An empty text gives one empty
// element; so does an empty separator's whole (trimmed) text.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator, int limit);

}  // namespace zo
