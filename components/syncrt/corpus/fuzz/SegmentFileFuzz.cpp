// Fuzz target for segment lists: any bytes are read as phones in order or
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/syncrt/corpus/SegmentFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<zo::syncrt::Phone> phones;
    if (zo::syncrt::ParseSegments({reinterpret_cast<const char*>(data), size}, phones)) {
        for (std::size_t i = 1; i < phones.size(); ++i) {
            if (phones[i].sample < phones[i - 1].sample) {
                std::abort();
            }
        }
    }
    return 0;
}
