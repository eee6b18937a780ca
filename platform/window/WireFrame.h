#pragma once

// Internal to platform/window: the frames that carry window messages between
// processes over a thread's socket. Both ends run on the same machine as the
// same user, so fields are in the machine's byte order.
//
// A request is a fixed header followed by the copy-data bytes (WM_COPYDATA
// only); the answer is a fixed reply. One connection carries one request and
// its reply; the sender closing the connection gives the request up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/thread/Message.h"

namespace zo::window_internal {

enum class RequestKind : std::uint32_t {
    Send = 1,  // Deliver on the owning thread and answer with the result.
    Post = 2,  // Append to the owner's queue; the answer says whether that worked.
    Show = 3,  // ShowWindow on the owning thread with the command in wParam.
};

// Copy-data blocks above this size are refused: a peer cannot make this
// process allocate without bound.
inline constexpr std::uint32_t kMaxCopyDataBytes = 64u << 20;

struct Request {
    RequestKind kind = RequestKind::Send;
    Message message;  // lParam is a plain value unless hasCopyData.
    bool hasCopyData = false;
    std::uint64_t copyDataTag = 0;
    std::string copyData;
};

struct Reply {
    bool delivered = false;
    LResult result = 0;
};

inline constexpr std::size_t kRequestHeaderSize = 48;
inline constexpr std::size_t kReplySize = 16;

std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);

// Incremental reading. Each returns how many bytes of `bytes` make up one
// frame once it is complete (filling `out`), 0 while more bytes are needed,
// and -1 for bytes that can never be a valid frame.
long DecodeRequest(std::string_view bytes, Request& out);
long DecodeReply(std::string_view bytes, Reply& out);

}  // namespace zo::window_internal
