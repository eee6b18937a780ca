/*
 * Holds class-store keys as an in-memory tree. Each Key node owns its named child keys and its
 * named string values, and a path is walked one backslash-separated part at a time from root_.
 * Every public method holds mutex_ for its whole run; Find takes no lock and relies on its callers
 * holding it.
 */
#include <algorithm>

#include "platform/com/ClassStore.h"

namespace zo {

namespace {

std::vector<std::string> SplitKey(std::string_view key) {
    std::vector<std::string> parts;
    while (!key.empty()) {
        std::size_t end = key.find('\\');
        std::string_view part = key.substr(0, end);
        if (!part.empty())
            parts.emplace_back(part);
        if (end == std::string_view::npos)
            break;
        key.remove_prefix(end + 1);
    }
    return parts;
}

}  // namespace

const MemoryClassStore::Key* MemoryClassStore::Find(std::string_view key) const {
    const Key* node = &root_;
    for (const std::string& part : SplitKey(key)) {
        auto child = node->children.find(part);
        if (child == node->children.end())
            return nullptr;
        node = &child->second;
    }
    return node;
}

// operator[] creates each missing node on the way, so writing a value creates its whole key path.
// An existing value of that name is overwritten, and the call always returns true.
bool MemoryClassStore::SetString(std::string_view key, std::string_view name,
                                 std::string_view value) {
    std::lock_guard lock(mutex_);
    Key* node = &root_;
    for (const std::string& part : SplitKey(key))
        node = &node->children[part];
    node->values[std::string(name)] = std::string(value);
    return true;
}

std::optional<std::string> MemoryClassStore::GetString(std::string_view key,
                                                       std::string_view name) const {
    std::lock_guard lock(mutex_);
    const Key* node = Find(key);
    if (node == nullptr)
        return std::nullopt;
    auto value = node->values.find(std::string(name));
    if (value == node->values.end())
        return std::nullopt;
    return value->second;
}

bool MemoryClassStore::KeyExists(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return Find(key) != nullptr;
}

std::vector<std::string> MemoryClassStore::SubKeys(std::string_view key) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    if (const Key* node = Find(key)) {
        for (const auto& [name, child] : node->children)
            names.push_back(name);
    }
    return names;
}

// The walk stops at the parent of the last part, which is then erased with all its subkeys and
// values: for A\B\C it walks A and B and erases C. An empty key returns false, so root_ itself is
// never removed.
bool MemoryClassStore::DeleteTree(std::string_view key) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> parts = SplitKey(key);
    if (parts.empty())
        return false;
    Key* node = &root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto child = node->children.find(parts[i]);
        if (child == node->children.end())
            return false;
        node = &child->second;
    }
    return node->children.erase(parts.back()) > 0;
}

}  // namespace zo
