// Fuzz target for the transport's reading of one connection. The first byte
// chooses where the rest is cut into reads, as a peer writing in pieces and
// the kernel handing them over do. Whatever arrives, the reader yields at most
// one request, holds no more than one frame, and once it refuses it stays so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/window/RequestReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using zo::window_internal::Request;
    using zo::window_internal::RequestReader;
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 61;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    RequestReader reader;
    int ready = 0;
    bool refused = false;
    while (!bytes.empty()) {
        const std::string_view piece = bytes.substr(0, step);
        bytes.remove_prefix(piece.size());
        Request request;
        const auto status = reader.Feed(piece, request);
        if (refused && status != RequestReader::Status::Refused) {
            std::abort();
        }
        if (status == RequestReader::Status::Ready) {
            ++ready;
            if (zo::window_internal::EncodeRequest(request).size() > RequestReader::kMaxHeld) {
                std::abort();
            }
        }
        refused = status == RequestReader::Status::Refused;
        if (ready > 1 || reader.Held() > RequestReader::kMaxHeld ||
            (refused && reader.Held() != 0)) {
            std::abort();
        }
    }
    return 0;
}
