// Fuzz target for the text form of a model: any bytes are read as complete
// tables or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "components/syncrt/corpus/ModelTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    zo::syncrt::ModelTables tables;
    std::string error;
    if (zo::syncrt::ParseModelText({reinterpret_cast<const char*>(data), size}, tables, error) &&
        !tables.Complete()) {
        std::abort();
    }
    return 0;
}
