// The format a consumer settles on comes from another process through the
// PipeWire server: the reader must refuse anything malformed without reading
// outside the object. The server's protocol has checked the outer size only.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/zovirdev-bridge/VideoParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(spa_pod)) {
        return 0;
    }
    // Objects arrive 8-byte aligned.
    std::vector<uint64_t> aligned((size + 7) / 8);
    std::memcpy(aligned.data(), data, size);
    const auto* pod = reinterpret_cast<const spa_pod*>(aligned.data());
    if (SPA_POD_SIZE(pod) > size) {
        return 0;
    }
    const zo::bridge::FrameSize sizes[] = {{320, 240}, {640, 480}};
    (void)zo::bridge::ParseVideoFormat(pod, sizes);
    return 0;
}
