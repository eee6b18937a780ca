#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "components/faceplayer/CameraFeed.h"
#include "components/faceplayer/FaceMotion.h"
#include "components/faceplayer/FacePlayerInterface.h"
#include "components/faceplayer/FramePacer.h"
#include "components/faceplayer/ScriptSound.h"
#include "components/faceplayer/VisemeTrack.h"
#include "picture/FrameSize.h"
#include "platform/com/ComObject.h"
#include "platform/thread/TimeSource.h"

namespace zo {

class FaceRig;
class EmotionScript;
struct FaceFrame;

// The face player control: holds a face and an emotion script, takes mouth
// keys, look-at and head pose from its host, and renders the animated face on
// a thread of its own into a 320 x 240 picture for the host's face area and,
// while option 8001 is 1, into the virtual camera.
//
// Every method may be called from any thread; one lock guards the state that
// the host sets and the render thread reads. Rendering runs outside that lock.
// The frame schedule and the animation follow the player's time source: the
// monotonic clock in the control, a clock the test drives in tests.
class FacePlayer final : public ComObject<IFacePlayerDispatch, IFacePlayerView> {
public:
    static constexpr int kWidth = kFrameWidth;
    static constexpr int kHeight = kFrameHeight;
    static constexpr int kDefaultFrameRate = 25;
    static constexpr int kStandbyFrameRate = 10;

    static IUnknown* Create(HRESULT* result);

    explicit FacePlayer(std::shared_ptr<TimeSource> time = SystemTime());

    HRESULT Invoke(int32_t dispatchId, uint16_t kind, const DispatchValue* arguments,
                   uint32_t argumentCount, DispatchValue* result) override;
    HRESULT GetPicture(ImageContext* target, uint32_t* sequence) override;

private:
    ~FacePlayer() override;

    // The handlers of the dispatch ids; each is called with the lock held.
    HRESULT PutFaceFile(const char* path);
    HRESULT PutScriptFile(const char* path);
    HRESULT Play(int32_t startMs);
    void Stop();
    bool AddVisemeKey(int32_t start, int32_t length, int16_t track, int16_t viseme,
                      int16_t strength);
    bool SetOption(int32_t option, int32_t value);

    int64_t ClockMs();  // the animation clock; stands still while held
    int FrameRateLocked() const;
    bool RenderingLocked() const;
    void RenderLoop();
    void RenderOnce();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;

    // Host-set state.
    std::string faceFile_;
    std::string scriptFile_;
    std::shared_ptr<const FaceRig> face_;
    std::shared_ptr<const EmotionScript> script_;   // loaded by ScriptFile
    std::shared_ptr<const EmotionScript> playing_;  // started by Play
    int64_t playStartMs_ = 0;
    uint32_t backColor_ = 0;  // 0x00BBGGRR
    int32_t frameRate_ = -1;
    int32_t idleLife_ = 1;
    int16_t hold_ = 0;
    bool lipSync_ = true;
    bool silent_ = false;
    bool feedCamera_ = false;
    bool showInHost_ = true;
    bool standby_ = true;
    bool smooth_ = true;
    int32_t swayTenths_ = 10;
    VisemeTrack mouth_;
    FaceMotion motion_;

    // The animation clock.
    const std::shared_ptr<TimeSource> time_;
    TimeSource::Clock::time_point clockBase_;
    int64_t clockMs_ = 0;

    // The latest picture, guarded by pictureMutex_.
    std::mutex pictureMutex_;
    ImageContext picture_{};
    uint32_t sequence_ = 0;

    ScriptSound sound_;  // the clip of the playing script
    CameraFeed camera_;  // used by the render thread only
    std::thread renderThread_;
    // Wakes the render loop when a driven clock moves; dropped first of all.
    TimeSource::Subscription timeWake_;
};

}  // namespace zo
