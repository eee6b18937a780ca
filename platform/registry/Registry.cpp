/*
 * Implements the key and value interface over three hive files. hives_ holds one HiveFile per
 * slot, named from kHiveFileNames by index and chosen by RegistryHive's numeric value. Registry
 * splits each path with SplitKeyPath and runs the lookup or change inside HiveFile::Read or
 * Modify. A RegistryKey stores only the hive, the path as spelled in the hive, and the access.
 * Every operation on a key finds its node again from the root under a new Read or Modify, so a key
 * deleted after it was opened gives KeyDeleted, and other processes' changes appear on the next
 * call.
 */
#include "platform/registry/Registry.h"

#include <cstdlib>

#include "platform/registry/HiveFile.h"
#include "platform/registry/HiveTree.h"
#include "platform/shell/Folders.h"

namespace zo {
namespace {

// Indexed by RegistryHive's numeric value through Hive().
constexpr const char* kHiveFileNames[] = {"classes_root.reg", "current_user.reg",
                                          "local_machine.reg"};

// Joins names with single backslashes; an empty list gives "", the root.
std::string JoinPath(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) {
        if (!path.empty()) {
            path += '\\';
        }
        path += name;
    }
    return path;
}

// Walks down one level per name and returns null as soon as a level is missing; an empty list
// returns root itself.
const RegistryNode* FindNode(const RegistryNode& root, const std::vector<std::string>& names) {
    const RegistryNode* node = &root;
    for (const std::string& name : names) {
        node = node->Child(name);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// root is non-const here, so casting the shared const walk's result back is valid.
RegistryNode* FindNode(RegistryNode& root, const std::vector<std::string>& names) {
    return const_cast<RegistryNode*>(FindNode(static_cast<const RegistryNode&>(root), names));
}

// An open key's path was checked when it was opened, so it always splits.
std::vector<std::string> KeyNames(const std::string& path) {
    return SplitKeyPath(path).value_or(std::vector<std::string>());
}

}  // namespace

// A missing trailing slash is added so that folder_ plus a file name forms the path; an empty
// folder becomes "/".
Registry::Registry(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty() || folder_.back() != '/') {
        folder_ += '/';
    }
    for (size_t i = 0; i < hives_.size(); ++i) {
        hives_[i] = std::make_unique<HiveFile>(folder_, kHiveFileNames[i]);
    }
}

Registry::~Registry() = default;

// The registry is built once, on the first call, with thread-safe static initialization. A
// non-empty environment variable overrides the default folder under the user's configuration
// folder.
Registry& Registry::Default() {
    static Registry registry([] {
        const char* folder = std::getenv("VX4SKYPE_REGISTRY_DIR");
        if (folder != nullptr && *folder != '\0') {
            return std::string(folder);
        }
        return UserConfigFolder() + "vx4skype/registry/";
    }());
    return registry;
}

// There is no range check; hive must be a value that matches a hives_ slot.
HiveFile& Registry::Hive(RegistryHive hive) {
    return *hives_[static_cast<size_t>(hive)];
}

RegStatus Registry::OpenKey(RegistryHive hive, std::string_view path, RegAccess access,
                            RegistryKey& key) {
    // key is closed first, so it stays closed on every failure.
    key.Close();
    std::optional<std::vector<std::string>> names = SplitKeyPath(path);
    if (!names) {
        return RegStatus::InvalidParameter;
    }
    std::string canonical;
    // Each name is matched case-insensitively and the stored spellings are collected. Opening
    // "software\X" on a key stored as "Software\X" therefore gives the path "Software\X".
    RegStatus status = Hive(hive).Read([&](const RegistryNode& root) {
        const RegistryNode* node = &root;
        std::vector<std::string> spelled;
        for (const std::string& name : *names) {
            node = node->Child(name);
            if (node == nullptr) {
                return RegStatus::FileNotFound;
            }
            spelled.push_back(node->name);
        }
        canonical = JoinPath(spelled);
        return RegStatus::Success;
    });
    // key is filled in only on success; access is recorded as given and not checked here.
    if (status == RegStatus::Success) {
        key.registry_ = this;
        key.hive_ = hive;
        key.path_ = std::move(canonical);
        key.access_ = access;
    }
    return status;
}

RegStatus Registry::CreateKey(RegistryHive hive, std::string_view path, RegistryKey& key,
                              bool* created) {
    key.Close();
    std::optional<std::vector<std::string>> names = SplitKeyPath(path);
    if (!names) {
        return RegStatus::InvalidParameter;
    }
    bool isNew = false;
    std::string canonical;
    // Running under Modify makes the lookup and the creation of missing levels one locked step.
    // changed stays false when every level already existed, so opening an existing key writes
    // nothing.
    RegStatus status = Hive(hive).Modify([&](RegistryNode& root, bool& changed) {
        RegistryNode* node = &root;
        std::vector<std::string> spelled;
        for (const std::string& name : *names) {
            RegistryNode* child = node->Child(name);
            if (child == nullptr) {
                child = &node->AddChild(name);
                isNew = true;
            }
            node = child;
            spelled.push_back(node->name);
        }
        canonical = JoinPath(spelled);
        changed = isNew;
        return RegStatus::Success;
    });
    if (status == RegStatus::Success) {
        key.registry_ = this;
        key.hive_ = hive;
        key.path_ = std::move(canonical);
        // A created or opened key is always writable here.
        key.access_ = RegAccess::ReadWrite;
        // created is optional; it tells whether any level was added.
        if (created != nullptr) {
            *created = isNew;
        }
    }
    return status;
}

RegStatus Registry::DeleteKey(RegistryHive hive, std::string_view path) {
    std::optional<std::vector<std::string>> names = SplitKeyPath(path);
    // An empty list names the root, which cannot be deleted.
    if (!names || names->empty()) {
        return RegStatus::InvalidParameter;
    }
    return Hive(hive).Modify([&](RegistryNode& root, bool& changed) {
        std::vector<std::string> parentNames(names->begin(), names->end() - 1);
        RegistryNode* parent = FindNode(root, parentNames);
        RegistryNode* node = parent != nullptr ? parent->Child(names->back()) : nullptr;
        if (node == nullptr) {
            return RegStatus::FileNotFound;
        }
        // A key with subkeys is refused; a key with only values is deleted along with those
        // values.
        if (!node->children.empty()) {
            return RegStatus::AccessDenied;
        }
        // Erases by lower-case name, the form children are keyed by; this destroys the node and
        // its values.
        parent->children.erase(LowerAscii(names->back()));
        changed = true;
        return RegStatus::Success;
    });
}

RegStatus Registry::DeleteTree(RegistryHive hive, std::string_view path) {
    std::optional<std::vector<std::string>> names = SplitKeyPath(path);
    if (!names || names->empty()) {
        return RegStatus::InvalidParameter;
    }
    return Hive(hive).Modify([&](RegistryNode& root, bool& changed) {
        std::vector<std::string> parentNames(names->begin(), names->end() - 1);
        RegistryNode* parent = FindNode(root, parentNames);
        // erase returns 0 when there is no such child, which gives FileNotFound; otherwise the
        // whole subtree is freed along with its unique_ptr.
        if (parent == nullptr || parent->children.erase(LowerAscii(names->back())) == 0) {
            return RegStatus::FileNotFound;
        }
        changed = true;
        return RegStatus::Success;
    });
}

// capacity is in bytes including the terminator, like QueryString's size.
RegStatus Registry::ReadString(RegistryHive hive, std::string_view path, std::string_view name,
                               std::string& value, uint32_t capacity) {
    value.clear();
    RegistryKey key;
    RegStatus status = OpenKey(hive, path, RegAccess::Read, key);
    if (status != RegStatus::Success) {
        return status;
    }
    // A one-byte buffer keeps data() valid when capacity is 0; in that case a null buffer is
    // passed, which only asks for the size.
    std::vector<char> buffer(capacity == 0 ? 1 : capacity);
    uint32_t size = capacity;
    status = key.QueryString(name, capacity == 0 ? nullptr : buffer.data(), &size);
    // With capacity 0, size comes back as the needed length, which is at least 1 for any string
    // found, so the result is MoreData.
    if (status == RegStatus::Success && capacity == 0 && size > 0) {
        status = RegStatus::MoreData;  // not even the terminator fits
    }
    if (status == RegStatus::Success) {
        // assign from a char pointer stops at the first NUL byte in buffer.
        value.assign(buffer.data());
    }
    return status;
}

RegStatus Registry::WriteString(RegistryHive hive, std::string_view path, std::string_view name,
                                std::string_view value) {
    RegistryKey key;
    // Creates the key path if needed, then sets the value in a second, separate locked step.
    RegStatus status = CreateKey(hive, path, key);
    return status == RegStatus::Success ? key.SetString(name, value) : status;
}

// The key is found again by its path on every call. A key that is gone is KeyDeleted, a missing
// value is FileNotFound, and a value of another type is UnsupportedType; data is left untouched in
// all three cases.
RegStatus RegistryKey::QueryValue(std::string_view name, RegType type, std::string& data) const {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    return registry_->Hive(hive_).Read([&](const RegistryNode& root) {
        const RegistryNode* node = FindNode(root, KeyNames(path_));
        if (node == nullptr) {
            return RegStatus::KeyDeleted;
        }
        const RegistryValue* value = node->Value(name);
        if (value == nullptr) {
            return RegStatus::FileNotFound;
        }
        if (value->type != type) {
            return RegStatus::UnsupportedType;
        }
        data = value->data;
        return RegStatus::Success;
    });
}

RegStatus RegistryKey::QueryString(std::string_view name, char* buffer, uint32_t* size) const {
    if (size == nullptr) {
        return RegStatus::InvalidParameter;
    }
    std::string text;
    RegStatus status = QueryValue(name, RegType::String, text);
    if (status != RegStatus::Success) {
        return status;
    }
    uint32_t capacity = *size;
    // Keeps size + 1 from overflowing uint32_t.
    if (text.size() + 1 > UINT32_MAX) {
        return RegStatus::MoreData;
    }
    *size = static_cast<uint32_t>(text.size() + 1);
    // A null buffer is a size query: size is set to the length including the terminator, and the
    // call succeeds.
    if (buffer == nullptr) {
        return RegStatus::Success;
    }
    // On MoreData, size still reports the needed length; "abc" with capacity 3 needs 4.
    if (*size > capacity) {
        return RegStatus::MoreData;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return RegStatus::Success;
}

// value is cleared first, so a failed query leaves it empty.
RegStatus RegistryKey::QueryString(std::string_view name, std::string& value) const {
    value.clear();
    return QueryValue(name, RegType::String, value);
}

// The bytes are little-endian, and data shorter than four bytes leaves the high bytes zero; value
// is untouched on failure.
RegStatus RegistryKey::QueryDword(std::string_view name, uint32_t& value) const {
    std::string data;
    RegStatus status = QueryValue(name, RegType::Dword, data);
    if (status == RegStatus::Success) {
        value = 0;
        for (size_t i = 0; i < 4 && i < data.size(); ++i) {
            value |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        }
    }
    return status;
}

RegStatus RegistryKey::QueryBinary(std::string_view name, std::vector<uint8_t>& value) const {
    std::string data;
    RegStatus status = QueryValue(name, RegType::Binary, data);
    if (status == RegStatus::Success) {
        value.assign(data.begin(), data.end());
    }
    return status;
}

// A read-only key is refused before any lock is taken. The file is written only when the value is
// new or its type or data differ, so setting the same value again replaces nothing. A new value
// goes to the end, keeping creation order.
RegStatus RegistryKey::SetValue(std::string_view name, RegType type, std::string data) {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    if (access_ != RegAccess::ReadWrite) {
        return RegStatus::AccessDenied;
    }
    return registry_->Hive(hive_).Modify([&](RegistryNode& root, bool& changed) {
        RegistryNode* node = FindNode(root, KeyNames(path_));
        if (node == nullptr) {
            return RegStatus::KeyDeleted;
        }
        RegistryValue* value = node->Value(name);
        if (value == nullptr) {
            node->values.push_back(RegistryValue{std::string(name), type, std::move(data)});
            changed = true;
        } else if (value->type != type || value->data != data) {
            value->type = type;
            value->data = std::move(data);
            changed = true;
        }
        return RegStatus::Success;
    });
}

RegStatus RegistryKey::SetString(std::string_view name, std::string_view value) {
    if (value.find('\0') != std::string_view::npos) {
        return RegStatus::InvalidParameter;
    }
    return SetValue(name, RegType::String, std::string(value));
}

RegStatus RegistryKey::SetDword(std::string_view name, uint32_t value) {
    std::string data;
    // Stores the number as four bytes, lowest first, the layout that QueryDword and SerializeValue
    // read.
    for (int shift = 0; shift < 32; shift += 8) {
        data += static_cast<char>((value >> shift) & 0xFF);
    }
    return SetValue(name, RegType::Dword, std::move(data));
}

RegStatus RegistryKey::SetBinary(std::string_view name, const std::vector<uint8_t>& value) {
    return SetValue(name, RegType::Binary, std::string(value.begin(), value.end()));
}

RegStatus RegistryKey::DeleteValue(std::string_view name) {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    if (access_ != RegAccess::ReadWrite) {
        return RegStatus::AccessDenied;
    }
    return registry_->Hive(hive_).Modify([&](RegistryNode& root, bool& changed) {
        RegistryNode* node = FindNode(root, KeyNames(path_));
        if (node == nullptr) {
            return RegStatus::KeyDeleted;
        }
        RegistryValue* value = node->Value(name);
        if (value == nullptr) {
            return RegStatus::FileNotFound;
        }
        // The pointer is turned into an index to erase that element; the later values keep their
        // order.
        node->values.erase(node->values.begin() + (value - node->values.data()));
        changed = true;
        return RegStatus::Success;
    });
}

RegStatus RegistryKey::EnumKey(uint32_t index, std::string& name) const {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    return registry_->Hive(hive_).Read([&](const RegistryNode& root) {
        const RegistryNode* node = FindNode(root, KeyNames(path_));
        if (node == nullptr) {
            return RegStatus::KeyDeleted;
        }
        // index counts subkeys in map order, by lower-case name, not creation order. std::advance
        // walks from the start of the map each time, so a full enumeration is quadratic in the
        // number of subkeys.
        if (index >= node->children.size()) {
            return RegStatus::NoMoreItems;
        }
        auto child = node->children.begin();
        std::advance(child, index);
        name = child->second->name;
        return RegStatus::Success;
    });
}

RegStatus RegistryKey::EnumValue(uint32_t index, std::string& name, RegType* type) const {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    return registry_->Hive(hive_).Read([&](const RegistryNode& root) {
        const RegistryNode* node = FindNode(root, KeyNames(path_));
        if (node == nullptr) {
            return RegStatus::KeyDeleted;
        }
        // Values are enumerated in creation order. Each call reads the hive again, so changes
        // between calls can shift the indices.
        if (index >= node->values.size()) {
            return RegStatus::NoMoreItems;
        }
        name = node->values[index].name;
        if (type != nullptr) {
            *type = node->values[index].type;
        }
        return RegStatus::Success;
    });
}

// Joins with one backslash. For the root key, path_ is empty, so the result starts with a
// backslash, which SplitKeyPath strips.
std::string RegistryKey::SubPath(std::string_view subPath) const {
    return path_ + "\\" + std::string(subPath);
}

// The parent must be writable; CreateKey opens the new key ReadWrite.
RegStatus RegistryKey::CreateSubKey(std::string_view subPath, RegistryKey& key) {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    if (access_ != RegAccess::ReadWrite) {
        return RegStatus::AccessDenied;
    }
    return registry_->CreateKey(hive_, SubPath(subPath), key);
}

// No access check is made, so a read-only key may open a subkey with any access.
RegStatus RegistryKey::OpenSubKey(std::string_view subPath, RegAccess access,
                                  RegistryKey& key) const {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    return registry_->OpenKey(hive_, SubPath(subPath), access, key);
}

// Deletes the subkey and everything below it; this key must have write access.
RegStatus RegistryKey::DeleteSubTree(std::string_view subPath) {
    if (registry_ == nullptr) {
        return RegStatus::InvalidParameter;
    }
    if (access_ != RegAccess::ReadWrite) {
        return RegStatus::AccessDenied;
    }
    return registry_->DeleteTree(hive_, SubPath(subPath));
}

}  // namespace zo
