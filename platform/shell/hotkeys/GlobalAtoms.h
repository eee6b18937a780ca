#pragma once

#include <cstdint>
#include <string_view>

namespace zo {

// Global atoms: one table of names for every process of the user's session,
// each name numbered in 0xC000-0xFFFF and counted, so that a name added by two
// callers stays until both have deleted it. Names are compared without regard
// to ASCII letter case and hold 1 to 255 characters (no line break).
//
// The table is the file "atoms" in the session folder (see
// platform/window/SessionFolder.h), changed under the lock file "atoms.lock";
// a process that cannot use that folder keeps a table of its own. Any thread.

inline constexpr std::uint16_t kFirstGlobalAtom = 0xC000;
inline constexpr std::size_t kMaxAtomName = 255;

// Adds the name, or counts one more use of it; returns its atom, or 0 when the
// name is not acceptable, the table is full or cannot be read or written.
std::uint16_t GlobalAddAtom(std::string_view name);
// The atom of the name, or 0 when it is not in the table.
std::uint16_t GlobalFindAtom(std::string_view name);
// Counts one use less; the name leaves the table with its last use. Returns
// false for an atom that is not in the table.
bool GlobalDeleteAtom(std::uint16_t atom);

}  // namespace zo
