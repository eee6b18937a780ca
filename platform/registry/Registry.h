#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryTypes.h"

namespace zo {

class HiveFile;
class RegistryKey;

// The registry: three hives of keys and values, persistent and shared by every process
// of the user. Key paths are written with backslashes, as in
// "Software\\Kestovan\\Mumbry for Skype\\2.0"; key and value names are compared without
// regard to ASCII letter case and keep the spelling they were created with.
//
// Each hive is one text file in the registry folder: "classes_root.reg",
// "current_user.reg" and "local_machine.reg" (format described with SerializeHive),
// each changed under a lock and replaced atomically, see HiveFile. The "local machine"
// hive is therefore per user, like the others.
//
// Every call returns one of the system's status values (RegStatus). The object may be
// used from any thread; it must outlive the keys opened through it.
class Registry {
public:
    // A registry kept in `folder` (created on the first change).
    explicit Registry(std::string folder);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The registry of the process: kept in $VX4SKYPE_REGISTRY_DIR when that is set,
    // else in the user's configuration folder + "vx4skype/registry/".
    static Registry& Default();

    const std::string& folder() const { return folder_; }

    // Opens an existing key; FileNotFound when it does not exist. "" is the hive root.
    [[nodiscard]] RegStatus OpenKey(RegistryHive hive, std::string_view path, RegAccess access,
                                    RegistryKey& key);
    // Opens a key for reading and writing, creating it and every missing key above it.
    [[nodiscard]] RegStatus CreateKey(RegistryHive hive, std::string_view path, RegistryKey& key,
                                      bool* created = nullptr);
    // Deletes a key that has no subkeys (AccessDenied when it has some).
    [[nodiscard]] RegStatus DeleteKey(RegistryHive hive, std::string_view path);
    // Deletes a key with every key below it and all their values.
    [[nodiscard]] RegStatus DeleteTree(RegistryHive hive, std::string_view path);

    // The way the system reads its string values: the key opened for query only and
    // the value read into a buffer of `capacity` bytes including the terminator. A
    // longer value is MoreData and `value` is left empty, as on any failure.
    [[nodiscard]] RegStatus ReadString(RegistryHive hive, std::string_view path,
                                       std::string_view name, std::string& value,
                                       uint32_t capacity = kRegistryReadLimit);
    // Creates the key as needed and sets a string value.
    [[nodiscard]] RegStatus WriteString(RegistryHive hive, std::string_view path,
                                        std::string_view name, std::string_view value);

private:
    friend class RegistryKey;
    HiveFile& Hive(RegistryHive hive);

    std::string folder_;
    std::array<std::unique_ptr<HiveFile>, 3> hives_;
};

// An open key. Closing it (Close or destruction) has no effect on the stored data; a
// key deleted while open answers KeyDeleted. Value names: "" is the default value.
class RegistryKey {
public:
    RegistryKey() = default;

    bool IsOpen() const { return registry_ != nullptr; }
    void Close() { registry_ = nullptr; }
    const std::string& path() const { return path_; }
    RegistryHive hive() const { return hive_; }

    // Reads a string value into `buffer` as the system does: `*size` is the buffer's
    // size in bytes on entry and the bytes needed (text and terminator) on return.
    // MoreData when the value does not fit (the buffer is then left unchanged); with a
    // null buffer only the size is returned, with Success.
    [[nodiscard]] RegStatus QueryString(std::string_view name, char* buffer, uint32_t* size) const;
    [[nodiscard]] RegStatus QueryString(std::string_view name, std::string& value) const;
    [[nodiscard]] RegStatus QueryDword(std::string_view name, uint32_t& value) const;
    [[nodiscard]] RegStatus QueryBinary(std::string_view name, std::vector<uint8_t>& value) const;

    // Creates or replaces a value; AccessDenied on a key opened for reading. A string
    // cannot hold a NUL (InvalidParameter).
    [[nodiscard]] RegStatus SetString(std::string_view name, std::string_view value);
    [[nodiscard]] RegStatus SetDword(std::string_view name, uint32_t value);
    [[nodiscard]] RegStatus SetBinary(std::string_view name, const std::vector<uint8_t>& value);
    [[nodiscard]] RegStatus DeleteValue(std::string_view name);

    // The name of the subkey or value at `index`: subkeys in alphabetical order without
    // regard to case, values in order of creation; NoMoreItems past the end.
    [[nodiscard]] RegStatus EnumKey(uint32_t index, std::string& name) const;
    [[nodiscard]] RegStatus EnumValue(uint32_t index, std::string& name,
                                      RegType* type = nullptr) const;

    // The same operations as on the registry, for a path below this key.
    [[nodiscard]] RegStatus CreateSubKey(std::string_view subPath, RegistryKey& key);
    [[nodiscard]] RegStatus OpenSubKey(std::string_view subPath, RegAccess access,
                                       RegistryKey& key) const;
    [[nodiscard]] RegStatus DeleteSubTree(std::string_view subPath);

private:
    friend class Registry;
    RegStatus SetValue(std::string_view name, RegType type, std::string data);
    RegStatus QueryValue(std::string_view name, RegType type, std::string& data) const;
    std::string SubPath(std::string_view subPath) const;

    Registry* registry_ = nullptr;
    RegistryHive hive_ = RegistryHive::CurrentUser;
    std::string path_;  // key names joined by single backslashes, no leading one
    RegAccess access_ = RegAccess::Read;
};

}  // namespace zo
