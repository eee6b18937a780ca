#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/NoCase.h"

namespace zo {

// The key tree where classes and device categories are registered: the classes
// root of the registry. Key paths are relative to that root and separated by
// backslashes ("CLSID\\{...}\\InprocServer32"); the value name "" is a key's
// default value. Implementations are safe to call from any thread.
class ClassStore {
public:
    virtual ~ClassStore() = default;

    // Creates the key and any missing parents, then stores the value.
    virtual bool SetString(std::string_view key, std::string_view name, std::string_view value) = 0;
    virtual std::optional<std::string> GetString(std::string_view key,
                                                 std::string_view name) const = 0;
    virtual bool KeyExists(std::string_view key) const = 0;
    // Names of the direct subkeys, in the store's order.
    virtual std::vector<std::string> SubKeys(std::string_view key) const = 0;
    // Removes the key with everything below it; false when it did not exist.
    virtual bool DeleteTree(std::string_view key) = 0;
};

// The store the process uses: the classes root of the process's registry
// (Registry::Default) unless another was installed; null puts that back.
std::shared_ptr<ClassStore> ClassesRoot();
void SetClassesRoot(std::shared_ptr<ClassStore> store);

// A store that lives in memory only; for tests and for programs that register
// classes for themselves.
class MemoryClassStore final : public ClassStore {
public:
    bool SetString(std::string_view key, std::string_view name, std::string_view value) override;
    std::optional<std::string> GetString(std::string_view key,
                                         std::string_view name) const override;
    bool KeyExists(std::string_view key) const override;
    std::vector<std::string> SubKeys(std::string_view key) const override;
    bool DeleteTree(std::string_view key) override;

private:
    // Key and value names compare without regard to letter case, as registry names do.
    struct Key {
        std::map<std::string, std::string, NoCaseLess> values;
        std::map<std::string, Key, NoCaseLess> children;
    };
    const Key* Find(std::string_view key) const;

    mutable std::mutex mutex_;
    Key root_;
};

}  // namespace zo
