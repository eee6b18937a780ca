#pragma once

// Internal to platform/window: the receiving side of one connection, which
// carries exactly one request (WireFrame.h). The bytes held for a connection
// never exceed one frame of the largest size, however the peer writes them;
// a peer that writes anything after its request, or bytes that can never be a
// request, is refused and its connection is closed.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/window/WireFrame.h"

namespace zo::window_internal {

class RequestReader {
public:
    enum class Status {
        NeedMore,  // Nothing complete yet; keep reading.
        Ready,     // `request` holds the connection's request.
        Refused,   // Close the connection; `why` says what was wrong.
    };

    // The largest number of bytes a connection can make this reader hold.
    static constexpr std::size_t kMaxHeld = kRequestHeaderSize + kMaxCopyDataBytes;

    // Takes the next bytes read from the connection. Ready is returned once,
    // with the bytes that completed the request; any byte after it is Refused.
    Status Feed(std::string_view bytes, Request& request);

    // Bytes currently held for an incomplete request.
    std::size_t Held() const { return input_.size(); }
    const char* why() const { return why_; }

private:
    Status Refuse(const char* why);

    std::string input_;
    bool taken_ = false;
    bool refused_ = false;
    const char* why_ = "";
};

}  // namespace zo::window_internal
