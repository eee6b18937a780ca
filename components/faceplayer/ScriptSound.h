#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wave/Wave.h"

namespace zo {

class EmotionScript;

// Plays the sound clip of an emotion script on the default output device.
//
// The device is opened, written and reset on a worker thread of this object,
// so Play, Stop and SetSilent only record what is wanted and return at once;
// they may be called with other locks held (the face player's, the render
// thread's). The worker acts on the latest request only: a Play that is
// overtaken by a Stop before the worker gets to it plays nothing.
//
// While silent, nothing plays: a clip that is playing ends at once, and Play
// starts none. Leaving silence does not bring back a clip that was cut.
// With no output device the script plays without sound and a Trace line
// says why.
class ScriptSound {
public:
    ScriptSound();
    ~ScriptSound();
    ScriptSound(const ScriptSound&) = delete;
    ScriptSound& operator=(const ScriptSound&) = delete;

    // Starts the script's clip at `startMs` into it, ending any clip that
    // plays. A script without a clip, or a start past the clip's end, only
    // ends the one that plays.
    void Play(std::shared_ptr<const EmotionScript> script, int64_t startMs);
    void Stop();
    void SetSilent(bool silent);
    // A held clip stands still where it is and goes on from there when let
    // go, as the script's animation does.
    void SetHeld(bool held);

    // Waits until the worker has acted on every request made so far.
    void Settle();

private:
    struct Request {
        std::shared_ptr<const EmotionScript> script;  // null: nothing plays
        int64_t startMs = 0;
        uint64_t serial = 0;
    };

    void Worker();
    void Apply(const Request& request, bool held);  // on the worker, without mutex_
    void ApplyHold(bool held);
    void CloseDevice();

    std::mutex mutex_;
    std::condition_variable changed_;
    Request wanted_;
    uint64_t applied_ = 0;
    bool silent_ = false;
    bool held_ = false;
    bool heldApplied_ = false;
    bool quit_ = false;

    // The worker's own: the open device, the header at it and the script
    // whose samples that header points into.
    std::unique_ptr<WaveOut> device_;
    WaveHeader header_{};
    std::shared_ptr<const EmotionScript> sounding_;

    std::thread worker_;
};

}  // namespace zo
