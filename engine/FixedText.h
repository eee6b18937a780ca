#pragma once

#include <string>

namespace zo {

// Appends `value` as printf's "%.3f" writes it, to the last character (the
// exact binary value rounded half to even, "-0.000" for a negative value that
// rounds to zero, "inf" and "nan" as printf spells them), without going
// through printf: inspection formats many thousands of numbers per stream.
void AppendFixed3(std::string& text, float value);

}  // namespace zo
