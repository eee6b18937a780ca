#pragma once

#include "platform/com/ClassStore.h"

namespace zo {

class Registry;

// The classes root hive of a registry as a class store; what every process of
// the user shares, so that a server registered by one is found by the others.
class RegistryClassStore final : public ClassStore {
public:
    explicit RegistryClassStore(Registry& registry) : registry_(registry) {}

    bool SetString(std::string_view key, std::string_view name, std::string_view value) override;
    std::optional<std::string> GetString(std::string_view key,
                                         std::string_view name) const override;
    bool KeyExists(std::string_view key) const override;
    std::vector<std::string> SubKeys(std::string_view key) const override;
    bool DeleteTree(std::string_view key) override;

private:
    Registry& registry_;
};

}  // namespace zo
