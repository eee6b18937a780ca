// Fuzz target for the start-up notice's answer, bytes from a web server: any
// answer is read without going past it, and an address it offers is a web
// address taken whole from the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/controller/WebNotice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::string address;
    if (zo::NoticeAsks(answer, address)) {
        if (address.size() > size || answer.find(address) == std::string::npos ||
            (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)) {
            std::abort();
        }
    }
    return 0;
}
