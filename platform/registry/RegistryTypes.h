#pragma once

#include <cstdint>

namespace zo {

// The three hives the system uses. The classes root is a hive of its own here, not a
// view merged from the other two.
enum class RegistryHive { ClassesRoot, CurrentUser, LocalMachine };

// Registry calls return the system's status values, so that code written against
// them keeps its meaning.
enum class RegStatus : long {
    Success = 0,
    FileNotFound = 2,        // no such key or value
    AccessDenied = 5,        // writing through a key opened for reading; deleting a key
                             // that still has subkeys
    InvalidParameter = 87,   // a name that cannot be stored, or a key that is not open
    MoreData = 234,          // the value does not fit the caller's buffer
    NoMoreItems = 259,       // enumeration past the last item
    CantWrite = 1013,        // the hive file could not be read or written
    KeyDeleted = 1018,       // the open key was deleted meanwhile
    UnsupportedType = 1630,  // the value exists with another type
};

enum class RegAccess { Read, ReadWrite };

// Value types, with the system's numbers.
enum class RegType : uint32_t { String = 1, Binary = 3, Dword = 4 };

// The buffer size, in bytes with the terminator, with which the system reads its
// string values; a longer value reads as a failure.
inline constexpr uint32_t kRegistryReadLimit = 260;

}  // namespace zo
