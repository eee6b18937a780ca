/*
 * A COM automation control that draws an animated face into a fixed-size picture on its own
 * thread. Invoke checks each call against a table of ids and argument types, then works under
 * mutex_: it changes settings, loads face or script files, starts or stops a script, or passes
 * mouth keys and look and head targets to the mouth track and FaceMotion. Afterwards it wakes the
 * render thread. RenderLoop paces frames while the picture is shown in the host or fed to the
 * camera. RenderOnce samples everything at the control's clock under mutex_, draws without it, and
 * swaps the result in under pictureMutex_ for GetPicture to copy.
 */
#include "components/faceplayer/FacePlayer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "components/faceplayer/EmotionScript.h"
#include "components/faceplayer/FaceFrame.h"
#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/Rasterizer.h"
#include "picture/PictureRoutines.h"
#include "platform/com/Memory.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

using Clock = TimeSource::Clock;

// The argument types each method takes, in order.
struct Signature {
    int32_t id;
    uint16_t kinds;  // the kinds the id supports
    // Only the first argumentCount types are used; properties use propertyType instead.
    DispatchType argumentTypes[5];
    uint32_t argumentCount;     // of a method
    DispatchType propertyType;  // of a property; kEmpty for a method
};

constexpr DispatchType kI2 = DispatchType::kInt16;
constexpr DispatchType kI4 = DispatchType::kInt32;
constexpr DispatchType kText = DispatchType::kText;
constexpr DispatchType kNone = DispatchType::kEmpty;
constexpr uint16_t kProperty = kDispatchPropertyGet | kDispatchPropertyPut;

// A property put takes one argument of propertyType and a get takes none; a method takes its
// listed arguments.
constexpr Signature kSignatures[] = {
    {kDispIdBackColor, kProperty, {}, 0, kI4},
    {kDispIdFaceFile, kProperty, {}, 0, kText},
    {kDispIdScriptFile, kProperty, {}, 0, kText},
    {kDispIdFrameRate, kProperty, {}, 0, kI4},
    {kDispIdIdleLife, kProperty, {}, 0, kI4},
    {kDispIdHold, kProperty, {}, 0, kI2},
    {kDispIdPlay, kDispatchMethod, {kI4}, 1, kNone},
    {kDispIdStop, kDispatchMethod, {}, 0, kNone},
    {kDispIdAddVisemeKey, kDispatchMethod, {kI4, kI4, kI2, kI2, kI2}, 5, kNone},
    {kDispIdSetLookAt, kDispatchMethod, {kI2, kI2, kI2, kI2}, 4, kNone},
    {kDispIdSetHeadPose, kDispatchMethod, {kI2, kI2, kI2}, 3, kNone},
    {kDispIdSetOption, kDispatchMethod, {kI4, kI4}, 2, kNone},
};

const Signature* FindSignature(int32_t id) {
    for (const Signature& signature : kSignatures) {
        if (signature.id == id) {
            return &signature;
        }
    }
    return nullptr;
}

HRESULT CheckArguments(const Signature& signature, uint16_t kind, const DispatchValue* arguments,
                       uint32_t count) {
    // kind must be one the id supports and a single bit: kind & (kind - 1) is zero only for a
    // power of two (zero already fails the first test). A combined get|put is refused.
    if ((signature.kinds & kind) == 0 || (kind & (kind - 1)) != 0) {
        return DISP_E_MEMBERNOTFOUND;
    }
    // E.g. SetLookAt as a method expects 4, any property put expects 1, and a get expects 0.
    const uint32_t expected = kind == kDispatchMethod        ? signature.argumentCount
                              : kind == kDispatchPropertyPut ? 1
                                                             : 0;
    if (count != expected || (count > 0 && arguments == nullptr)) {
        return DISP_E_BADPARAMCOUNT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const DispatchType wanted =
            kind == kDispatchMethod ? signature.argumentTypes[i] : signature.propertyType;
        // Types must match exactly, with no conversion, and a text argument must not be null.
        if (arguments[i].type != wanted || (wanted == kText && arguments[i].text == nullptr)) {
            return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

// A text result: a copy the caller frees with CoTaskMemFree.
HRESULT TextResult(const std::string& text, DispatchValue* result) {
    // The copy includes the terminating NUL.
    auto* copy = static_cast<char*>(CoTaskMemAlloc(text.size() + 1));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *result = DispatchValue::Text(copy);
    return S_OK;
}

}  // namespace

IUnknown* FacePlayer::Create(HRESULT* result) {
    auto* player = NewComObject<FacePlayer>();
    *result = player != nullptr ? S_OK : E_OUTOFMEMORY;
    return static_cast<IFacePlayerDispatch*>(player);
}

FacePlayer::FacePlayer(std::shared_ptr<TimeSource> time)
    : time_(std::move(time)), clockBase_(time_->Now()) {
    picture_.storage = kStorageOwned;
    // Whenever the time source advances, the render thread is woken to recheck its due time.
    // Taking mutex_ first means the notify cannot fall between the loop's check and its wait.
    timeWake_ = time_->OnAdvance([this] {
        std::lock_guard lock(mutex_);
        wake_.notify_all();
    });
    renderThread_ = std::thread([this] { RenderLoop(); });
}

FacePlayer::~FacePlayer() {
    // The time callback is dropped first so it cannot notify during teardown. quit_ is set under
    // the lock and the thread is joined before picture_ is freed, since RenderOnce swaps into
    // picture_.
    timeWake_.reset();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    renderThread_.join();
    pictureFree(&picture_);
}

HRESULT FacePlayer::Invoke(int32_t dispatchId, uint16_t kind, const DispatchValue* arguments,
                           uint32_t argumentCount, DispatchValue* result) {
    const Signature* signature = FindSignature(dispatchId);
    if (signature == nullptr) {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (HRESULT checked = CheckArguments(*signature, kind, arguments, argumentCount);
        Failed(checked)) {
        return checked;
    }
    // A get has to be able to write its value.
    if (kind == kDispatchPropertyGet && result == nullptr) {
        return E_POINTER;
    }
    const DispatchValue* a = arguments;
    std::unique_lock lock(mutex_);
    HRESULT outcome = S_OK;
    bool answer = true;
    switch (dispatchId) {
        case kDispIdBackColor:
            if (kind == kDispatchPropertyGet) {
                *result = DispatchValue::Int32(static_cast<int32_t>(backColor_));
                return S_OK;
            }
            // Only the low 24 bits are kept, e.g. 0x12345678 becomes 0x345678.
            backColor_ = static_cast<uint32_t>(a[0].number) & 0xFFFFFF;
            break;
        case kDispIdFaceFile:
            if (kind == kDispatchPropertyGet) {
                return TextResult(faceFile_, result);
            }
            outcome = PutFaceFile(a[0].text);
            break;
        case kDispIdScriptFile:
            if (kind == kDispatchPropertyGet) {
                return TextResult(scriptFile_, result);
            }
            outcome = PutScriptFile(a[0].text);
            break;
        case kDispIdFrameRate:
            if (kind == kDispatchPropertyGet) {
                *result = DispatchValue::Int32(frameRate_);
                return S_OK;
            }
            // Zero or negative gives -1, which FrameRateLocked reads as the default rate; other
            // values are held within 5 to 50, e.g. 60 gives 50.
            frameRate_ = a[0].number <= 0 ? -1 : std::clamp(a[0].number, 5, 50);
            break;
        case kDispIdIdleLife:
            if (kind == kDispatchPropertyGet) {
                *result = DispatchValue::Int32(idleLife_);
                return S_OK;
            }
            idleLife_ = a[0].number != 0 ? 1 : 0;
            motion_.SetIdleLife(idleLife_ != 0);
            break;
        case kDispIdHold:
            if (kind == kDispatchPropertyGet) {
                *result = DispatchValue::Int16(hold_);
                return S_OK;
            }
            // Reading the clock before changing hold_ counts the time up to now under the old
            // setting, so the clock stops or restarts exactly here.
            ClockMs();  // the clock stops or runs on from here
            hold_ = a[0].number != 0 ? 1 : 0;
            sound_.SetHeld(hold_ != 0);
            break;
        case kDispIdPlay:
            outcome = Play(a[0].number);
            break;
        case kDispIdStop:
            Stop();
            break;
        case kDispIdAddVisemeKey:
            answer =
                AddVisemeKey(a[0].number, a[1].number, static_cast<int16_t>(a[2].number),
                             static_cast<int16_t>(a[3].number), static_cast<int16_t>(a[4].number));
            break;
        case kDispIdSetLookAt:
            motion_.SetLookAt(static_cast<int16_t>(a[0].number), static_cast<int16_t>(a[1].number),
                              static_cast<int16_t>(a[2].number), static_cast<int16_t>(a[3].number));
            break;
        case kDispIdSetHeadPose:
            motion_.SetHeadPose(static_cast<int16_t>(a[0].number),
                                static_cast<int16_t>(a[1].number),
                                static_cast<int16_t>(a[2].number));
            break;
        case kDispIdSetOption:
            answer = SetOption(a[0].number, a[1].number);
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
    // The mutex is released before notifying, so the woken render thread can take it at once. Play
    // and Stop give an empty result; the other methods give their boolean answer.
    lock.unlock();
    wake_.notify_all();
    if (kind == kDispatchMethod && result != nullptr && Succeeded(outcome)) {
        *result = signature->id == kDispIdPlay || signature->id == kDispIdStop
                      ? DispatchValue{}
                      : DispatchValue::Bool(answer);
    }
    return outcome;
}

HRESULT FacePlayer::PutFaceFile(const char* path) {
    std::string reason;
    // On failure the current face and its file name stay as they were, and only the reason is
    // traced.
    auto face = FaceRig::Load(path, &reason);
    if (!face) {
        Trace(std::string("FacePlayer: face \"") + path + "\" not shown: " + reason);
        return E_FAIL;
    }
    face_ = std::move(face);
    faceFile_ = path;
    sound_.Stop();
    return S_OK;
}

HRESULT FacePlayer::PutScriptFile(const char* path) {
    std::string reason;
    auto script = EmotionScript::Load(path, &reason);
    if (!script) {
        Trace(std::string("FacePlayer: script \"") + path + "\" not loaded: " + reason);
        return E_FAIL;
    }
    script_ = std::move(script);
    scriptFile_ = path;
    sound_.Stop();
    return S_OK;
}

HRESULT FacePlayer::Play(int32_t startMs) {
    if (!script_) {
        return E_FAIL;
    }
    playing_ = script_;
    // Setting the start back by startMs makes the script's time at this moment equal startMs. E.g.
    // a clock of 10000 and a start of 2500 give 7500. Negative starts count as 0.
    playStartMs_ = ClockMs() - std::max(0, startMs);
    sound_.Play(playing_, std::max(0, startMs));
    return S_OK;
}

void FacePlayer::Stop() {
    playing_.reset();
    sound_.Stop();
}

bool FacePlayer::AddVisemeKey(int32_t start, int32_t length, int16_t track, int16_t viseme,
                              int16_t strength) {
    if (track != kMouthTrack) {
        return false;
    }
    // start -1 with length 0 clears all mouth keys, even with lip sync off; other keys are taken
    // only with lip sync on, against the current clock.
    if (start == -1 && length == 0) {
        mouth_.Clear();
        return true;
    }
    if (!lipSync_) {
        return false;
    }
    return mouth_.Add(ClockMs(), start, length, viseme, strength);
}

bool FacePlayer::SetOption(int32_t option, int32_t value) {
    switch (option) {
        case kOptionSwayTenthsOfDegree:
            swayTenths_ = std::clamp(value, 0, 100);
            motion_.SetSway(swayTenths_);
            return true;
        case kOptionLipSync:
            lipSync_ = value != 0;
            if (!lipSync_) {
                mouth_.Clear();
            }
            return true;
        case kOptionSilence:
            silent_ = value != 0;
            sound_.SetSilent(silent_);
            return true;
        case kOptionFeedCamera:
            feedCamera_ = value != 0;
            return true;
        case kOptionShowInHost:
            showInHost_ = value != 0;
            return true;
        case kOptionStandby:
            standby_ = value != 0;
            return true;
        case kOptionSmooth:
            smooth_ = value != 0;
            return true;
        default:
            return false;
    }
}

// Adds the whole milliseconds since clockBase_ unless held, then moves clockBase_ to now less the
// leftover fraction. E.g. 2.7 ms elapsed adds 2 and leaves the base 0.7 ms behind now. While held
// the time passes without being added, so the clock stands still. Callers hold mutex_.
int64_t FacePlayer::ClockMs() {
    const auto now = time_->Now();
    if (hold_ == 0) {
        clockMs_ += std::chrono::duration_cast<std::chrono::milliseconds>(now - clockBase_).count();
    }
    // Only whole milliseconds are taken, so the remainder carries over.
    clockBase_ = now - (now - clockBase_) % std::chrono::milliseconds(1);
    return clockMs_;
}

int FacePlayer::FrameRateLocked() const {
    // Without a set rate the default applies; in standby, unless the camera is fed, the rate is
    // capped at kStandbyFrameRate.
    const int full = frameRate_ > 0 ? frameRate_ : kDefaultFrameRate;
    if (!feedCamera_ && standby_) {
        return std::min(full, kStandbyFrameRate);
    }
    return full;
}

// Frames are drawn only when the camera or the host takes them.
bool FacePlayer::RenderingLocked() const {
    return feedCamera_ || showInHost_;
}

void FacePlayer::RenderLoop() {
    // The starting period is replaced before first use once rendering starts.
    FramePacer pacer(std::chrono::milliseconds(1000 / kDefaultFrameRate));
    std::unique_lock lock(mutex_);
    bool running = false;
    auto due = time_->Now();
    while (!quit_) {
        if (!RenderingLocked()) {
            running = false;
            // Sleeps without drawing until rendering is needed again or the player quits.
            wake_.wait(lock, [this] { return quit_ || RenderingLocked(); });
            continue;
        }
        const auto period = std::chrono::microseconds(1'000'000 / FrameRateLocked());
        // The pacer restarts from now when rendering resumes or the rate changes, e.g. 25 fps
        // gives a 40000 µs period.
        if (!running || pacer.Period() != period) {
            pacer.SetPeriod(period);
            due = time_->Now();
            pacer.Restart(due);
            running = true;
        }
        // An option change wakes the loop early, so a new rate applies at once.
        time_->WaitUntil(wake_, lock, due);
        if (quit_) {
            break;
        }
        if (time_->Now() < due) {
            continue;
        }
        // The lock is released while drawing so Invoke calls are not held up by a frame.
        lock.unlock();
        RenderOnce();
        lock.lock();
        due = pacer.Next(time_->Now());
    }
}

void FacePlayer::RenderOnce() {
    FaceFrame frame;
    std::shared_ptr<const FaceRig> face;
    uint32_t back = 0;
    bool smooth = true;
    bool feed = false;
    {
        std::lock_guard lock(mutex_);
        // One clock reading serves motion, mouth and script, so they agree within a frame. Past
        // the script's duration, playing_ is dropped and the expressions stay at zero.
        const int64_t now = ClockMs();
        frame.motion = motion_.Advance(now);
        frame.mouth = mouth_.WeightsAt(now);
        if (playing_) {
            const int64_t at = now - playStartMs_;
            if (at > playing_->DurationMs()) {
                playing_.reset();
            } else {
                playing_->Sample(at, &frame.expressions);
            }
        }
        // The face pointer and settings are copied so drawing uses one consistent set while mutex_
        // is free; the shared pointer keeps the rig alive if another face is loaded meanwhile.
        face = face_;
        back = backColor_;
        smooth = smooth_;
        feed = feedCamera_;
    }
    ImageContext canvas{};
    // If the canvas cannot be made, the frame is skipped and sequence_ does not change.
    if (!pictureCreate(&canvas, kWidth, kHeight, kFormatBgr24)) {
        return;
    }
    Rasterizer rasterizer(&canvas);
    rasterizer.Clear(static_cast<uint8_t>(back & 0xFF), static_cast<uint8_t>((back >> 8) & 0xFF),
                     static_cast<uint8_t>((back >> 16) & 0xFF));
    if (face) {
        face->Render(frame, rasterizer, smooth);
    }
    if (feed) {
        camera_.Send(&canvas);
    }
    // The new frame is swapped in under pictureMutex_ and the previous picture freed; sequence_
    // counts completed frames.
    std::lock_guard lock(pictureMutex_);
    std::swap(picture_, canvas);
    ++sequence_;
    pictureFree(&canvas);
}

HRESULT FacePlayer::GetPicture(ImageContext* target, uint32_t* sequence) {
    if (target == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(pictureMutex_);
    if (sequence != nullptr) {
        *sequence = sequence_;
    }
    // Before the first frame this returns S_FALSE, leaving target untouched while still giving the
    // sequence.
    if (sequence_ == 0) {
        return S_FALSE;
    }
    if (!pictureCreate(target, kWidth, kHeight, kFormatBgr24) ||
        !pictureCopyRect(target, 0, 0, &picture_, 0, 0, kWidth, kHeight)) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace zo
