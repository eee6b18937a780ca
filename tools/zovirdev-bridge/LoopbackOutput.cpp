/*
 * Keeps a v4l2loopback device fed from the PipeWire loop with one repeating timer that does two
 * jobs. While the writer is closed, each expiry calls Look to find and open the device; while it
 * is open, each expiry writes one picture. A failed look or a failed write rearms the same timer
 * at the slow look-again period, and Say reports each change of state once on stderr.
 */
#include "tools/zovirdev-bridge/LoopbackOutput.h"

#include <cstdio>

#include "platform/trace/Trace.h"

namespace zo::bridge {
namespace {

// Whole milliseconds per picture: 20 per second gives 1000 / 20 = 50 ms.
constexpr uint64_t kFrameMilliseconds = 1000 / kFramesPerSecond;
constexpr uint64_t kLookAgainMilliseconds = 5000;

}  // namespace

LoopbackOutput::LoopbackOutput(pw_loop* loop, FrameSource& source, const BridgeOptions& options)
    : loop_(loop), source_(source), device_(options.v4l2Device), size_(options.v4l2Size) {
    // The timer must exist before Look runs, because every path through Look arms it.
    timer_ = pw_loop_add_timer(loop_, &LoopbackOutput::OnTimer, this);
    Look();
}

LoopbackOutput::~LoopbackOutput() {
    pw_loop_destroy_source(loop_, timer_);
}

void LoopbackOutput::Say(const std::string& text) {
    Trace("zovirdev-bridge: " + text);
    // Only a message that differs from the previous one reaches stderr, so a device that stays
    // missing is reported once rather than every 5 s; the trace gets every message.
    if (text != lastSaid_) {
        std::fprintf(stderr, "zovirdev-bridge: %s\n", text.c_str());
        lastSaid_ = text;
    }
}

void LoopbackOutput::Arm(uint64_t milliseconds) {
    timespec value{static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000 * 1'000'000)};
    // Giving the same value as both the first expiry and the interval makes the timer repeat: 5000
    // ms becomes {5 s, 0 ns}, firing every 5 s; 50 ms becomes {0 s, 50,000,000 ns}.
    timespec interval = value;
    pw_loop_update_timer(loop_, timer_, &value, &interval, false);
}

void LoopbackOutput::Look() {
    std::string path = device_;
    if (path.empty()) {
        std::optional<std::string> found = LoopbackWriter::FindDevice(
            "/sys/class/video4linux", "/dev", LoopbackWriter::kCardLabel);
        if (!found) {
            Say(std::string("no v4l2loopback device \"") + LoopbackWriter::kCardLabel +
                "\"; programs that only read V4L2 cameras will not see the camera (see "
                "README: modprobe v4l2loopback card_label=ZoRazAro exclusive_caps=1)");
            Arm(kLookAgainMilliseconds);
            return;
        }
        // With no device in the options, the first node carrying the label wins; a configured path
        // skips the search entirely.
        path = *found;
    }
    std::string error;
    if (!writer_.Open(path, size_, &error)) {
        Say(error);
        Arm(kLookAgainMilliseconds);
        return;
    }
    Say("writing the camera to " + path + " (YUYV " + std::to_string(size_.width) + "x" +
        std::to_string(size_.height) + ")");
    Arm(kFrameMilliseconds);
}

void LoopbackOutput::OnTimer(void* data, uint64_t /*expirations*/) {
    auto* self = static_cast<LoopbackOutput*>(data);
    if (!self->writer_.IsOpen()) {
        self->Look();
        return;
    }
    std::string error;
    if (!self->writer_.WriteFrame(self->source_, &error)) {
        self->Say(error);
        // The writer has already closed itself, so the next expiry finds IsOpen false and goes
        // back to Look.
        self->Arm(kLookAgainMilliseconds);
    }
}

}  // namespace zo::bridge
