#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/faceplayer/FacePlayerInterface.h"
#include "platform/com/ComPtr.h"

namespace zo {

// The application's handle on the face player control: created by its class
// id through the COM runtime, driven through its dispatch interface with the
// argument sizes the control takes. Each call returns what the control
// answers (a failed call, or a false boolean result, is false). One thread at
// a time per wrapper; the control itself takes calls from any thread.
class FacePlayerControl {
public:
    // Creates the control; null, with the reason in *result, when the class is
    // not registered or cannot be loaded.
    static std::unique_ptr<FacePlayerControl> Create(HRESULT* result);
    // Wraps a dispatch interface the caller already has (a control made in
    // another way, or a stand-in that records the calls); null for null.
    static std::unique_ptr<FacePlayerControl> FromDispatch(ComPtr<IFacePlayerDispatch> dispatch);

    bool SetFaceFile(const std::string& path);
    std::string FaceFile() const;
    bool SetScriptFile(const std::string& path);
    std::string ScriptFile() const;
    bool SetBackColor(uint32_t colour);
    bool SetFrameRate(int32_t perSecond);  // property 7; -1 the control's own rate
    bool SetIdleLife(int32_t on);          // property 12
    bool SetHold(int16_t hold);            // property 13

    bool Play(int32_t startMs = 0);
    bool Stop();
    bool AddVisemeKey(int32_t start, int32_t length, int16_t track, int16_t viseme,
                      int16_t strength);
    bool SetLookAt(int16_t leftX, int16_t leftY, int16_t rightX, int16_t rightY);
    bool SetHeadPose(int16_t yaw, int16_t pitch, int16_t roll);
    bool SetOption(int32_t option, int32_t value);

    // The control's latest picture for the face area; see IFacePlayerView.
    bool GetPicture(ImageContext* target, uint32_t* sequence) const;

    IFacePlayerDispatch* Dispatch() const { return dispatch_.Get(); }

private:
    explicit FacePlayerControl(ComPtr<IFacePlayerDispatch> dispatch);
    bool Put(int32_t id, DispatchValue value);
    bool Call(int32_t id, const DispatchValue* arguments, uint32_t count);
    std::string GetText(int32_t id) const;

    ComPtr<IFacePlayerDispatch> dispatch_;
    ComPtr<IFacePlayerView> view_;
};

}  // namespace zo
