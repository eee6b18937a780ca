#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryTypes.h"

namespace zo {

struct RegistryValue {
    std::string name;  // "" is the key's default value
    RegType type = RegType::String;
    std::string data;  // text without terminator; four little-endian bytes; raw bytes
};

// One key of a hive: its name as first written, its subkeys and its values. Key and
// value names are compared without regard to ASCII letter case.
struct RegistryNode {
    std::string name;
    std::map<std::string, std::unique_ptr<RegistryNode>> children;  // by lower-case name
    std::vector<RegistryValue> values;                              // in order of creation

    RegistryNode* Child(std::string_view childName) const;
    RegistryNode& AddChild(std::string_view childName);
    RegistryValue* Value(std::string_view valueName);
    const RegistryValue* Value(std::string_view valueName) const;
};

std::string LowerAscii(std::string_view text);

// The deepest key path accepted, in key names; deeper paths are refused when
// given and make a hive file unreadable, so that no tree walk grows without bound.
inline constexpr size_t kMaxKeyDepth = 512;

// Splits "Software\\Kestovan\\Mumbry for Skype\\2.0" into its key names. Leading and
// trailing backslashes are allowed ("Sound Mapper\\"), as the system writes them; an
// empty name between two backslashes, a name with a control character, or more than
// kMaxKeyDepth names, is not.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

// The text form of a hive file:
//
//   ; VX4Skype registry hive 1
//   [Software\Kestovan\Mumbry for Skype\2.0]
//   "OEM"="acme"
//   @="the key's default value"
//   "Merit"=dword:00200000
//   "FilterData"=hex:02,00,00,00
//
// The first line identifies the format. Then each key that has values or no subkeys,
// as a line "[path]" ("[]" is the hive's root), followed by its values, one per line
// (a key between them exists because a path below it names it): the name in double quotes (or @ for
// the default value), "=", and the data. Strings are in double quotes with \\, \", \n, \r, \t and
// \xHH escapes; a dword is eight hexadecimal digits; binary data is "hex:" and two-digit bytes
// separated by commas. Blank lines and lines starting with ";" are ignored. Anything else makes the
// file unreadable as a whole: a hive is taken whole or not at all.
std::string SerializeHive(const RegistryNode& root);
std::optional<RegistryNode> ParseHive(std::string_view text);

}  // namespace zo
