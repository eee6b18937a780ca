#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "voice/FacePlayerControl.h"

namespace zo::testing {

// One call the face player received: its dispatch id and its arguments as
// numbers (texts in `text`), with each argument's type.
struct FaceCall {
    int32_t id = 0;
    uint16_t kind = 0;
    std::vector<int32_t> numbers;
    std::vector<DispatchType> types;
    std::string text;
};

// A face player that answers every call with success and keeps the calls, in
// the order they came, from any thread.
class RecordingFace : public ComObject<IFacePlayerDispatch> {
public:
    HRESULT Invoke(int32_t dispatchId, uint16_t kind, const DispatchValue* arguments,
                   uint32_t argumentCount, DispatchValue* result) override {
        FaceCall call{dispatchId, kind, {}, {}, {}};
        for (uint32_t i = 0; i < argumentCount; ++i) {
            call.numbers.push_back(arguments[i].number);
            call.types.push_back(arguments[i].type);
            if (arguments[i].type == DispatchType::kText && arguments[i].text != nullptr) {
                call.text = arguments[i].text;
            }
        }
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        if (result != nullptr) {
            *result = DispatchValue::Bool(true);
        }
        return S_OK;
    }

    std::vector<FaceCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<FaceCall> CallsOf(int32_t id) const {
        std::vector<FaceCall> found;
        for (const FaceCall& call : Calls()) {
            if (call.id == id) {
                found.push_back(call);
            }
        }
        return found;
    }
    void Forget() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<FaceCall> calls_;
};

// A control wrapper over a fresh recording face; `face` receives the face.
inline std::unique_ptr<FacePlayerControl> MakeRecordingControl(RecordingFace** face) {
    auto* made = new RecordingFace;
    auto dispatch = ComPtr<IFacePlayerDispatch>::Adopt(made);
    *face = made;
    return FacePlayerControl::FromDispatch(std::move(dispatch));
}

}  // namespace zo::testing
