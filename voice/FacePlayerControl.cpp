/*
 * Wraps a face player's dispatch interface in typed methods. Property setters go through Put, text
 * getters through GetText, and actions through Call; each makes one Invoke of the matching
 * dispatch kind. The view interface is queried once, at construction, and serves only GetPicture.
 * Create makes a new player by class id, while FromDispatch adopts one that already exists.
 */
#include "voice/FacePlayerControl.h"

#include "platform/com/Memory.h"
#include "platform/com/Runtime.h"
#include "platform/trace/Trace.h"

namespace zo {

// result must point to writable storage; it gets the creation status whether creation succeeds or
// fails, and a failure is traced and returns null.
std::unique_ptr<FacePlayerControl> FacePlayerControl::Create(HRESULT* result) {
    ComPtr<IFacePlayerDispatch> dispatch;
    *result = CoCreateInstance(kFacePlayerClsid, dispatch);
    if (Failed(*result)) {
        Trace("FacePlayerControl: the face player cannot be created: " + FormatResult(*result));
        return nullptr;
    }
    return std::unique_ptr<FacePlayerControl>(new FacePlayerControl(std::move(dispatch)));
}

std::unique_ptr<FacePlayerControl> FacePlayerControl::FromDispatch(
    ComPtr<IFacePlayerDispatch> dispatch) {
    // An empty pointer gives null rather than a control with nothing to call.
    if (!dispatch) {
        return nullptr;
    }
    return std::unique_ptr<FacePlayerControl>(new FacePlayerControl(std::move(dispatch)));
}

FacePlayerControl::FacePlayerControl(ComPtr<IFacePlayerDispatch> dispatch)
    : dispatch_(std::move(dispatch)), view_(dispatch_.As<IFacePlayerView>()) {}

bool FacePlayerControl::Put(int32_t id, DispatchValue value) {
    // A property put passes exactly one argument and asks for no result.
    return Succeeded(dispatch_->Invoke(id, kDispatchPropertyPut, &value, 1, nullptr));
}

bool FacePlayerControl::Call(int32_t id, const DispatchValue* arguments, uint32_t count) {
    DispatchValue result;
    if (Failed(dispatch_->Invoke(id, kDispatchMethod, arguments, count, &result))) {
        return false;
    }
    // A method that returns a boolean reports that value; any other result type counts as success
    // once Invoke has succeeded.
    return result.type != DispatchType::kBool || result.number != 0;
}

std::string FacePlayerControl::GetText(int32_t id) const {
    DispatchValue result;
    if (Failed(dispatch_->Invoke(id, kDispatchPropertyGet, nullptr, 0, &result)) ||
        result.type != DispatchType::kText || result.text == nullptr) {
        return {};
    }
    // The text is copied before CoTaskMemFree releases the callee's buffer, so the returned string
    // owns its own memory.
    std::string text = result.text;
    CoTaskMemFree(const_cast<char*>(result.text));
    return text;
}

bool FacePlayerControl::SetFaceFile(const std::string& path) {
    // The pointer into path is borrowed only for the length of the Invoke.
    return Put(kDispIdFaceFile, DispatchValue::Text(path.c_str()));
}
std::string FacePlayerControl::FaceFile() const {
    return GetText(kDispIdFaceFile);
}
bool FacePlayerControl::SetScriptFile(const std::string& path) {
    return Put(kDispIdScriptFile, DispatchValue::Text(path.c_str()));
}
std::string FacePlayerControl::ScriptFile() const {
    return GetText(kDispIdScriptFile);
}
bool FacePlayerControl::SetBackColor(uint32_t colour) {
    // The colour's 32 bits are passed as a signed integer.
    return Put(kDispIdBackColor, DispatchValue::Int32(static_cast<int32_t>(colour)));
}
bool FacePlayerControl::SetFrameRate(int32_t perSecond) {
    return Put(kDispIdFrameRate, DispatchValue::Int32(perSecond));
}
bool FacePlayerControl::SetIdleLife(int32_t on) {
    return Put(kDispIdIdleLife, DispatchValue::Int32(on));
}
bool FacePlayerControl::SetHold(int16_t hold) {
    return Put(kDispIdHold, DispatchValue::Int16(hold));
}

bool FacePlayerControl::Play(int32_t startMs) {
    const DispatchValue arguments[] = {DispatchValue::Int32(startMs)};
    return Call(kDispIdPlay, arguments, 1);
}
bool FacePlayerControl::Stop() {
    return Call(kDispIdStop, nullptr, 0);
}
bool FacePlayerControl::AddVisemeKey(int32_t start, int32_t length, int16_t track, int16_t viseme,
                                     int16_t strength) {
    const DispatchValue arguments[] = {DispatchValue::Int32(start), DispatchValue::Int32(length),
                                       DispatchValue::Int16(track), DispatchValue::Int16(viseme),
                                       DispatchValue::Int16(strength)};
    // Arguments go in order start, length, track, viseme, strength, and the count matches the
    // array.
    return Call(kDispIdAddVisemeKey, arguments, 5);
}
bool FacePlayerControl::SetLookAt(int16_t leftX, int16_t leftY, int16_t rightX, int16_t rightY) {
    const DispatchValue arguments[] = {DispatchValue::Int16(leftX), DispatchValue::Int16(leftY),
                                       DispatchValue::Int16(rightX), DispatchValue::Int16(rightY)};
    return Call(kDispIdSetLookAt, arguments, 4);
}
bool FacePlayerControl::SetHeadPose(int16_t yaw, int16_t pitch, int16_t roll) {
    const DispatchValue arguments[] = {DispatchValue::Int16(yaw), DispatchValue::Int16(pitch),
                                       DispatchValue::Int16(roll)};
    return Call(kDispIdSetHeadPose, arguments, 3);
}
bool FacePlayerControl::SetOption(int32_t option, int32_t value) {
    const DispatchValue arguments[] = {DispatchValue::Int32(option), DispatchValue::Int32(value)};
    return Call(kDispIdSetOption, arguments, 2);
}

bool FacePlayerControl::GetPicture(ImageContext* target, uint32_t* sequence) const {
    // Only S_OK counts: any other success code returns false, and so does a player without the
    // view interface.
    return view_ && view_->GetPicture(target, sequence) == S_OK;
}

}  // namespace zo
