/*
 * Gathers a connection's bytes until DecodeRequest finds one whole request. Bad bytes, or any byte
 * after that request, refuse the reader for good and free its buffer.
 */
#include "platform/window/RequestReader.h"

namespace zo::window_internal {

RequestReader::Status RequestReader::Refuse(const char* why) {
    refused_ = true;
    why_ = why;
    input_.clear();
    input_.shrink_to_fit();
    return Status::Refused;
}

RequestReader::Status RequestReader::Feed(std::string_view bytes, Request& request) {
    if (refused_) {
        return Status::Refused;
    }
    if (bytes.empty()) {
        return Status::NeedMore;
    }
    if (taken_) {
        return Refuse("more than one request on a connection");
    }
    input_.append(bytes);
    const long used = DecodeRequest(input_, request);
    if (used < 0) {
        return Refuse("malformed request");
    }
    if (used == 0) {
        return Status::NeedMore;
    }
    // Fewer bytes used than held means more bytes followed the request in the same read, and that
    // is refused the same way as a later byte.
    if (static_cast<std::size_t>(used) != input_.size()) {
        return Refuse("more than one request on a connection");
    }
    taken_ = true;
    input_.clear();
    input_.shrink_to_fit();
    return Status::Ready;
}

}  // namespace zo::window_internal
