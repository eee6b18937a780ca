#pragma once

#include <atomic>

#include "platform/thread/Message.h"

namespace zo {

// A message that a sender waits on: the receiving thread's queue holds it on
// its sent-message path, apart from posted messages, and handles it before any
// posted one. The queue does not know who sent it or where its window lives;
// a subclass says how to deliver it on the receiving thread and how to carry
// the answer back (to a thread waiting in this process, or later to a peer
// process through a socket). Shared between sender and receiver by
// std::shared_ptr.
class SentMessage {
public:
    explicit SentMessage(const Message& message) : message_(message) {}
    virtual ~SentMessage() = default;
    SentMessage(const SentMessage&) = delete;
    SentMessage& operator=(const SentMessage&) = delete;

    const Message& message() const { return message_; }

    // Exactly one of Begin (by the receiver) and Cancel (by a sender that gives
    // up) succeeds. A message that has begun is delivered and completed; one
    // that was cancelled is never delivered, so pointers in its parameters may
    // already be gone. Both are safe on any thread.
    bool Begin() { return Claim(State::Running); }
    bool Cancel() { return Claim(State::Cancelled); }

    // Runs on the receiving thread after Begin: hands the message to its
    // destination and returns the answer.
    virtual LResult Deliver() = 0;

    // Called once after Begin, on any thread: with the answer when the message
    // was delivered, or with delivered = false when the receiving queue closed
    // before it got to the message. Must not block.
    virtual void Complete(LResult result, bool delivered) = 0;

private:
    enum class State { Waiting, Running, Cancelled };

    bool Claim(State next) {
        State expected = State::Waiting;
        return state_.compare_exchange_strong(expected, next, std::memory_order_acq_rel);
    }

    const Message message_;
    std::atomic<State> state_{State::Waiting};
};

}  // namespace zo
