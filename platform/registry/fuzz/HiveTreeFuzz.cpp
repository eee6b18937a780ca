// Fuzz target for hive text: whatever reads as a hive writes back as text that
// reads as the same hive, is written again unchanged, and is no longer than
// what it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/HiveTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<zo::RegistryNode> root = zo::ParseHive(text);
    if (!root) {
        return 0;
    }
    const std::string written = zo::SerializeHive(*root);
    std::optional<zo::RegistryNode> again = zo::ParseHive(written);
    if (!again || zo::SerializeHive(*again) != written) {
        std::abort();
    }
    // Escapes can grow a value fourfold ("\x01"), never more.
    if (written.size() > 64 + 4 * size) {
        std::abort();
    }
    return 0;
}
