/*
 * Adapts the face player control to the controller's FaceView interface. The class owns the
 * control, forwards each call to it and returns the control's result. The only state it adds is
 * whether the last SetFaceFile succeeded, and PlayScript passes that flag on. control() gives the
 * owned control to code that needs the player itself: the voice engine, and the picture source in
 * the program entry.
 */
#pragma once

#include <memory>

#include "app/controller/ControllerParts.h"
#include "voice/FacePlayerControl.h"

namespace zo {

// The face view as the product has it: the face player control.
class FacePlayerFaceView final : public FaceView {
public:
    explicit FacePlayerFaceView(std::unique_ptr<FacePlayerControl> control)
        : control_(std::move(control)) {}

    // Null when the control is not registered or cannot be loaded.
    static std::unique_ptr<FaceView> Create();

    // This dereferences without a check, so the constructor must get a non-null control; Create
    // returns null instead of building a view without one.
    FacePlayerControl& control() { return *control_; }

    // The outcome is stored, so a failed load clears the flag that a later PlayScript reads.
    bool SetFaceFile(const std::string& path) override {
        faceLoaded_ = control_->SetFaceFile(path);
        return faceLoaded_;
    }
    bool SetScriptFile(const std::string& path) override { return control_->SetScriptFile(path); }
    bool Play(std::int32_t start) override { return control_->Play(start); }
    bool Stop() override { return control_->Stop(); }
    bool SetLookAt(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) override {
        return control_->SetLookAt(a, b, c, d);
    }
    bool SetHeadPose(std::int16_t yaw, std::int16_t pitch, std::int16_t roll) override {
        return control_->SetHeadPose(yaw, pitch, roll);
    }
    bool SetOption(std::int32_t option, std::int32_t value) override {
        return control_->SetOption(option, value);
    }
    bool SetHold(std::int16_t hold) override { return control_->SetHold(hold); }
    bool SetFrameRate(std::int32_t perSecond) override { return control_->SetFrameRate(perSecond); }
    bool SetIdleLife(std::int32_t on) override { return control_->SetIdleLife(on); }
    bool SetBackColor(std::uint32_t colour) override { return control_->SetBackColor(colour); }
    bool PlayScript(const std::string& path, const std::function<void(bool)>& busy) override;

private:
    std::unique_ptr<FacePlayerControl> control_;
    // False until a face file loads, and false again after any SetFaceFile that fails.
    bool faceLoaded_ = false;
};

}  // namespace zo
