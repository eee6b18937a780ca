// Reads any bytes as a skin's content file and as a layout file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "components/skin/SkinContent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto content = zo::SkinContent::Parse(text);
    content.ApplyLayout(text, "main");
    for (const auto& child : content.children) {
        if (child.rect && (child.rect->x < 0 || child.rect->x > zo::SkinContent::kMaxCoordinate)) {
            __builtin_trap();
        }
    }
    (void)zo::ParseSkinNumbers(text, 4);
    return 0;
}
