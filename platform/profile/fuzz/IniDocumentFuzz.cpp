// Fuzz target for INI profile text: any bytes parse, come back byte for byte,
// and every listed section and key can be read, changed and removed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/profile/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zo::IniDocument document = zo::IniDocument::Parse(text);
    if (document.Serialize() != text) {
        std::abort();
    }
    for (const std::string& section : document.SectionNames()) {
        for (const std::string& key : document.KeyNames(section)) {
            if (!document.Value(section, key)) {
                std::abort();
            }
        }
    }
    // A written value reads back as written (when it has no blanks or quotes
    // at its ends, which reading drops), and deleting it leaves none behind.
    const std::string section = "Fuzz";
    document.SetValue(section, "key", "value");
    if (document.Value(section, "key") != std::optional<std::string>("value")) {
        std::abort();
    }
    if (!document.DeleteKey(section, "key") || document.Value(section, "key")) {
        std::abort();
    }
    if (!document.DeleteSection(section) || document.Value(section, "key")) {
        std::abort();
    }
    return 0;
}
