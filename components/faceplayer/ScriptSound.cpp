/*
 * Plays an emotion script's sound clip through a wave output device, and does all device work on
 * one worker thread. Play, Stop, SetSilent and SetHeld change the wanted request or the hold flag
 * under mutex_ and then wake the worker. Play, Stop and entering silence also bump a serial, which
 * lets the worker tell a new request from a change of hold alone. The worker copies the wanted
 * state, drops the lock while it calls Apply or ApplyHold, then records the serial and hold it
 * acted on and notifies; Settle waits on that record.
 */
#include "components/faceplayer/ScriptSound.h"

#include <algorithm>
#include <limits>
#include <string>

#include "components/faceplayer/EmotionScript.h"
#include "platform/trace/Trace.h"

namespace zo {

// worker_ is the last member declared, so every member the worker reads is initialized before the
// thread starts.
ScriptSound::ScriptSound() : worker_([this] { Worker(); }) {}

ScriptSound::~ScriptSound() {
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the lock so the worker's wait predicate sees it; the join then waits
        // until the worker has closed the device.
        quit_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void ScriptSound::Play(std::shared_ptr<const EmotionScript> script, int64_t startMs) {
    {
        std::lock_guard lock(mutex_);
        // While silent the request carries no script, yet the serial still moves, so the Play
        // still ends whatever is sounding.
        wanted_.script = silent_ ? nullptr : std::move(script);
        wanted_.startMs = startMs;
        ++wanted_.serial;
    }
    changed_.notify_all();
}

void ScriptSound::Stop() {
    {
        std::lock_guard lock(mutex_);
        wanted_.script.reset();
        ++wanted_.serial;
    }
    changed_.notify_all();
}

void ScriptSound::SetSilent(bool silent) {
    {
        std::lock_guard lock(mutex_);
        silent_ = silent;
        // Leaving silence changes no request and wakes nothing, so a clip that silence cut stays
        // cut.
        if (!silent) {
            return;
        }
        wanted_.script.reset();
        ++wanted_.serial;
    }
    changed_.notify_all();
}

void ScriptSound::SetHeld(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    changed_.notify_all();
}

void ScriptSound::Settle() {
    std::unique_lock lock(mutex_);
    // A request made after the worker copied wanted_ keeps this waiting for the worker's next
    // round.
    changed_.wait(lock, [this] { return applied_ == wanted_.serial && heldApplied_ == held_; });
}

void ScriptSound::Worker() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(
            lock, [this] { return quit_ || applied_ != wanted_.serial || heldApplied_ != held_; });
        if (quit_) {
            break;
        }
        // Copies are taken so the slow device calls run without the lock; requests that arrive
        // meanwhile make the predicate true again on the next loop.
        const Request request = wanted_;
        const bool held = held_;
        // A new serial goes to Apply, which reopens the device and honours the current hold; an
        // unchanged serial means only the hold moved.
        const bool fresh = request.serial != applied_;
        lock.unlock();
        if (fresh) {
            Apply(request, held);
        } else {
            ApplyHold(held);
        }
        lock.lock();
        // The copied serial is stored, not wanted_.serial, so a newer request is still seen as
        // pending.
        applied_ = request.serial;
        heldApplied_ = held;
        changed_.notify_all();
    }
    lock.unlock();
    CloseDevice();
}

void ScriptSound::CloseDevice() {
    if (device_) {
        // Destruction resets the device, so the header is off it before the
        // samples it points into may go.
        device_.reset();
    }
    // The header and the kept script are cleared only after the device is gone.
    header_ = WaveHeader{};
    sounding_.reset();
}

void ScriptSound::ApplyHold(bool held) {
    // Without a device the hold is still recorded in heldApplied_, and the next Apply pauses the
    // new device itself.
    if (device_) {
        if (held) {
            device_->Pause();
        } else {
            device_->Restart();
        }
    }
}

void ScriptSound::Apply(const Request& request, bool held) {
    // Every request first ends the clip that plays, so each early return below leaves silence.
    CloseDevice();
    if (!request.script) {
        return;
    }
    const EmotionScript::Sound& clip = request.script->Clip();
    if (clip.samples.empty() || clip.rate == 0) {
        return;
    }
    // A negative start counts as 0. For example, 250 ms at 8000 Hz gives 250 * 8000 / 1000 = 2000
    // samples skipped.
    const uint64_t first =
        static_cast<uint64_t>(std::max<int64_t>(0, request.startMs)) * clip.rate / 1000;
    // For example, 600 ms at 8000 Hz is sample 4800, past a 4000-sample clip, so nothing plays.
    if (first >= clip.samples.size()) {
        return;
    }
    // One header carries the rest of the clip; a header holds at most 4 GB,
    // far beyond the longest clip a script may carry.
    const uint64_t bytes = (clip.samples.size() - first) * sizeof(int16_t);
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        Trace("FacePlayer: script sound not played: the clip is too long");
        return;
    }
    const WaveFormat format = MakePcmFormat(clip.rate, 16, 1);
    std::unique_ptr<WaveOut> device;
    const MMRESULT opened = WaveOut::Open(device, WAVE_MAPPER, format, 0);
    if (opened != MMSYSERR_NOERROR) {
        Trace("FacePlayer: the script plays without sound: no output device takes " +
              std::to_string(clip.rate) + " Hz 16-bit mono (error " + std::to_string(opened) + ")");
        return;
    }
    // Pausing before the write makes a clip requested while held start standing still.
    if (held) {
        device->Pause();
    }
    // sounding_ keeps the script, and with it the samples the header points into, alive while the
    // device may read them.
    sounding_ = request.script;
    header_ = WaveHeader{};
    // The device only reads the samples; the header type is shared with input.
    header_.data = const_cast<char*>(reinterpret_cast<const char*>(clip.samples.data() + first));
    header_.bufferLength = static_cast<uint32_t>(bytes);
    MMRESULT result = device->Prepare(header_);
    if (result == MMSYSERR_NOERROR) {
        result = device->Write(header_);
    }
    // On failure the device goes first, then the header and the script it pointed into.
    if (result != MMSYSERR_NOERROR) {
        Trace("FacePlayer: script sound not played: the device refused it (error " +
              std::to_string(result) + ")");
        device.reset();
        header_ = WaveHeader{};
        sounding_.reset();
        return;
    }
    // Only a device that took the header becomes device_, so CloseDevice never meets a half-set-up
    // device.
    device_ = std::move(device);
}

}  // namespace zo
