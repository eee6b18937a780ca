/*
 * Hands filled blocks, with sink id and format, and the recording's end to the current owner, when
 * one is set.
 */
#include "voice/SinkRecorder.h"

namespace zo {

void SinkRecorder::OnBlockFilled(AudioBlock* block) {
    if (AudioSink* owner = owner_.load(); owner != nullptr && format()) {
        owner->OnBlock(sinkId_, *format(), block, 0);
    }
}

void SinkRecorder::OnStoppedRecording(std::uint32_t, int limitReached) {
    if (AudioSink* owner = owner_.load()) {
        owner->OnEnd(limitReached);
    }
}

}  // namespace zo
