#pragma once

#include "platform/wave/WaveTypes.h"
#include "voice/AudioBlock.h"

namespace zo {

// Where a SinkRecorder hands its captured blocks. Both operations run on the
// recorder's worker thread; the block is only valid during the call.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // A filled block from the input device the recorder was opened with
    // (`sinkId`); `reserved` is always 0.
    virtual void OnBlock(int sinkId, const WaveFormat& format, AudioBlock* block, int reserved) = 0;
    // Capture has ended; `limitReached` is 1 when the byte limit ended it.
    virtual void OnEnd(int limitReached) = 0;
};

}  // namespace zo
