/*
 * Converts Request and Reply values to and from the byte frames described in WireFrame.h, copying
 * each field raw in the machine's byte order. As read by DecodeRequest, a request header holds the
 * magic at offset 0, the kind at 4, the flags at 8, a 32-bit handle at 12, the message at 16, the
 * copy-data size at 20, wParam at 24, lParam at 32 and the copy-data tag at 40, with the data
 * starting at 48. EncodeRequest must append fields in this same order. Each decoder refuses a
 * wrong magic as soon as four bytes are there, waits for the fixed part, checks it, then waits for
 * any payload.
 */
#include "platform/window/WireFrame.h"

#include <cstring>

namespace zo::window_internal {

namespace {

constexpr std::uint32_t kRequestMagic = 0x31574F5A;  // "ZOW1"
constexpr std::uint32_t kReplyMagic = 0x31524F5A;    // "ZOR1"
constexpr std::uint32_t kFlagCopyData = 1;

template <typename Value>
void Put(std::string& out, Value value) {
    // Copying through a byte buffer writes the value's raw bytes without any alignment or aliasing
    // concern.
    char bytes[sizeof(Value)];
    std::memcpy(bytes, &value, sizeof(Value));
    out.append(bytes, sizeof(Value));
}

template <typename Value>
Value Get(std::string_view bytes, std::size_t offset) {
    // Performs no bounds check, so every caller first makes sure offset plus sizeof(Value) is
    // within bytes.
    Value value;
    std::memcpy(&value, bytes.data() + offset, sizeof(Value));
    return value;
}

}  // namespace

std::string EncodeRequest(const Request& request) {
    std::string out;
    // One allocation fits the header plus the copy data.
    out.reserve(kRequestHeaderSize + request.copyData.size());
    Put(out, kRequestMagic);
    Put(out, static_cast<std::uint32_t>(request.kind));
    Put(out, request.hasCopyData ? kFlagCopyData : 0u);
    Put(out, request.message.hwnd.value());
    Put(out, request.message.message);
    Put(out, static_cast<std::uint32_t>(request.copyData.size()));
    Put(out, request.message.wParam);
    Put(out, request.message.lParam);
    Put(out, request.copyDataTag);
    out += request.copyData;
    return out;
}

std::string EncodeReply(const Reply& reply) {
    std::string out;
    Put(out, kReplyMagic);
    Put(out, reply.delivered ? 1u : 0u);
    Put(out, reply.result);
    return out;
}

long DecodeRequest(std::string_view bytes, Request& out) {
    // Fewer than four bytes cannot be judged yet, so they fall through and get 0 from the size
    // check that follows.
    if (bytes.size() >= 4 && Get<std::uint32_t>(bytes, 0) != kRequestMagic) {
        return -1;
    }
    if (bytes.size() < kRequestHeaderSize) {
        return 0;
    }
    const auto kind = Get<std::uint32_t>(bytes, 4);
    const auto flags = Get<std::uint32_t>(bytes, 8);
    const auto size = Get<std::uint32_t>(bytes, 20);
    // Refuses a kind outside 1 to 3, any flag bit but copy-data, a size over the cap, or a nonzero
    // size without the copy-data flag; flags 0 with size 5, for example, returns -1.
    if (kind < 1 || kind > 3 || (flags & ~kFlagCopyData) != 0 || size > kMaxCopyDataBytes ||
        ((flags & kFlagCopyData) == 0 && size != 0)) {
        return -1;
    }
    // A header that is valid on its own still returns 0 until all size data bytes have arrived.
    if (bytes.size() < kRequestHeaderSize + size) {
        return 0;
    }
    out.kind = static_cast<RequestKind>(kind);
    out.hasCopyData = (flags & kFlagCopyData) != 0;
    out.message =
        Message{WindowHandle(Get<std::uint32_t>(bytes, 12)), Get<std::uint32_t>(bytes, 16),
                Get<WParam>(bytes, 24), Get<LParam>(bytes, 32), 0};
    out.copyDataTag = Get<std::uint64_t>(bytes, 40);
    out.copyData.assign(bytes.substr(kRequestHeaderSize, size));
    return static_cast<long>(kRequestHeaderSize + size);
}

long DecodeReply(std::string_view bytes, Reply& out) {
    if (bytes.size() >= 4 && Get<std::uint32_t>(bytes, 0) != kReplyMagic) {
        return -1;
    }
    if (bytes.size() < kReplySize) {
        return 0;
    }
    const auto delivered = Get<std::uint32_t>(bytes, 4);
    // Only 0 and 1 are accepted, so a frame decodes to exactly one bool and encodes back to the
    // same bytes.
    if (delivered > 1) {
        return -1;
    }
    out.delivered = delivered == 1;
    out.result = Get<LResult>(bytes, 8);
    return static_cast<long>(kReplySize);
}

}  // namespace zo::window_internal
