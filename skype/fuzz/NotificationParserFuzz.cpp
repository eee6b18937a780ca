// Fuzz target for the parser of lines from the Skype client, a peer process:
// any line must parse without reading past it, into a record whose kind and
// property are known indexes or -1, and the same line must always give the
// same record (the parser keeps no state).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skype/NotificationParser.h"
#include "skype/SkypeNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const zo::NotificationParser parser;
    const zo::NotificationRecord record = parser.Parse(line);
    if (record.kind < -1 || record.kind >= zo::kCommandNameCount || record.property < -1 ||
        record.property >= zo::kPropertyNameCount || record.value.size() > size ||
        record.id.size() > size) {
        std::abort();
    }
    if (!(parser.Parse(line) == record)) {
        std::abort();
    }
    return 0;
}
