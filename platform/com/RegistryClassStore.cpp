/*
 * Serves class-store calls from the classes root hive of the Registry it was given. It opens the
 * key afresh for each call and keeps no handles between calls. Any registry failure becomes false,
 * nullopt or an empty list; only a failed write is traced.
 */
#include "platform/com/RegistryClassStore.h"

#include "platform/registry/Registry.h"
#include "platform/trace/Trace.h"

namespace zo {

bool RegistryClassStore::SetString(std::string_view key, std::string_view name,
                                   std::string_view value) {
    RegStatus status = registry_.WriteString(RegistryHive::ClassesRoot, key, name, value);
    if (status != RegStatus::Success) {
        Trace("RegistryClassStore: cannot write " + std::string(key) + ": status " +
              std::to_string(static_cast<long>(status)));
    }
    return status == RegStatus::Success;
}

std::optional<std::string> RegistryClassStore::GetString(std::string_view key,
                                                         std::string_view name) const {
    RegistryKey opened;
    if (registry_.OpenKey(RegistryHive::ClassesRoot, key, RegAccess::Read, opened) !=
        RegStatus::Success) {
        return std::nullopt;
    }
    std::string value;
    // A key that exists but lacks the named value also gives nullopt.
    if (opened.QueryString(name, value) != RegStatus::Success)
        return std::nullopt;
    return value;
}

bool RegistryClassStore::KeyExists(std::string_view key) const {
    RegistryKey opened;
    return registry_.OpenKey(RegistryHive::ClassesRoot, key, RegAccess::Read, opened) ==
           RegStatus::Success;
}

std::vector<std::string> RegistryClassStore::SubKeys(std::string_view key) const {
    std::vector<std::string> names;
    RegistryKey opened;
    if (registry_.OpenKey(RegistryHive::ClassesRoot, key, RegAccess::Read, opened) !=
        RegStatus::Success) {
        return names;
    }
    std::string name;
    // Counts up from zero until EnumKey returns anything but Success, so the first error of any
    // kind ends the list as if no subkeys remained.
    for (std::uint32_t index = 0; opened.EnumKey(index, name) == RegStatus::Success; ++index) {
        names.push_back(name);
    }
    return names;
}

bool RegistryClassStore::DeleteTree(std::string_view key) {
    return registry_.DeleteTree(RegistryHive::ClassesRoot, key) == RegStatus::Success;
}

}  // namespace zo
