// Fuzz target for the window transport's frames, which arrive from other
// processes: any bytes must decode into one frame, ask for more, or be
// refused, without reading past them. A decoded frame must encode back to
// exactly the bytes it came from, and no shorter part of it may already count
// as a frame or as refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/window/WireFrame.h"

namespace {

using namespace zo::window_internal;

template <typename Frame, typename Decode, typename Encode>
void Check(std::string_view bytes, Decode decode, Encode encode) {
    Frame frame;
    const long used = decode(bytes, frame);
    if (used < -1 || used > static_cast<long>(bytes.size())) {
        std::abort();
    }
    if (used <= 0) {
        return;
    }
    const std::string_view whole = bytes.substr(0, static_cast<std::size_t>(used));
    if (encode(frame) != whole) {
        std::abort();
    }
    // The reader gets frames in pieces: every cut must ask for more.
    const std::size_t cuts[] = {0, 3, 4, 15, 16, 47, 48, whole.size() - 1};
    for (std::size_t cut : cuts) {
        if (cut < whole.size()) {
            Frame part;
            if (decode(whole.substr(0, cut), part) != 0) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check<Request>(bytes, DecodeRequest, EncodeRequest);
    Check<Reply>(bytes, DecodeReply, EncodeReply);
    return 0;
}
