#pragma once

// The parts the main controller drives, each behind the few operations it
// uses, so that the controller is the same whether it runs in the product
// (bound to the face player control, the voice pipeline, the cameras and the
// device module) or in a test (bound to recorders). The product's bindings
// are made by the process entry; the controller owns none of the code behind
// them, only the objects.
//
// Every operation is called on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/view/AppView.h"
#include "platform/thread/Message.h"

namespace zo {

// The face player control as the controller uses it (dispatch ids in
// components/faceplayer/FacePlayerInterface.h). Each call returns what the
// control answers.
class FaceView {
public:
    virtual ~FaceView() = default;
    virtual bool SetFaceFile(const std::string& path) = 0;
    virtual bool SetScriptFile(const std::string& path) = 0;
    virtual bool Play(std::int32_t start) = 0;
    virtual bool Stop() = 0;
    virtual bool SetLookAt(std::int16_t leftX, std::int16_t leftY, std::int16_t rightX,
                           std::int16_t rightY) = 0;
    virtual bool SetHeadPose(std::int16_t yaw, std::int16_t pitch, std::int16_t roll) = 0;
    virtual bool SetOption(std::int32_t option, std::int32_t value) = 0;
    virtual bool SetHold(std::int16_t hold) = 0;            // property 13
    virtual bool SetFrameRate(std::int32_t perSecond) = 0;  // property 7
    virtual bool SetIdleLife(std::int32_t on) = 0;          // property 12
    virtual bool SetBackColor(std::uint32_t colour) = 0;    // BackColor
    // Plays an emotion script: nothing unless a face is shown and the file
    // exists; then the running script stops, the new one is set while
    // `busy` shows a wait cursor, and it plays from the start. Returns
    // whether it was started.
    virtual bool PlayScript(const std::string& path, const std::function<void(bool)>& busy) = 0;
};

// The voice pipeline: the microphone recorded in 100 ms blocks, played into
// the virtual audio device and, while lip-sync is on, turned into mouth keys
// on the face.
class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;
    // Once, at initialisation, with the face the mouth keys go to. False when
    // the voice devices cannot be used (the program then ends).
    virtual bool SetUp(FaceView& face) = 0;
    // Starts capture and playback (nothing when they run); lip-sync on or off.
    virtual void Start(bool lipSync) = 0;
    virtual void Stop() = 0;
    virtual void SetEnabled(bool lipSync) = 0;
    // Changes the microphone of a running capture (-1: the default input).
    virtual void StartCapture(int inputDeviceId) = 0;
};

// Video capture devices: the live camera mode sends a real camera's pictures
// into the virtual camera.
class CameraDevices {
public:
    virtual ~CameraDevices() = default;
    // The friendly names of the video capture devices, the product's own
    // virtual camera left out.
    virtual std::vector<std::string> VideoDevices() = 0;
    // The first of them; false when there is none.
    virtual bool FirstRealCamera(std::string& name) = 0;
    virtual bool IsVideoDevicePresent(const std::string& name) = 0;
    // Builds and runs the capture graph of that device, its pictures going to
    // the virtual camera and shown in `pictureArea` (when there is one).
    // False, with the camera stopped, when the device is not found.
    virtual bool StartLive(const std::string& name, WindowHandle pictureArea) = 0;
    virtual void StopLive() = 0;
};

// The emoticon and hot-key tables of the emotion scripts; the hot-key page
// edits the hot keys through them.
class EmotionLookup : public HotKeyEditor {
public:
    virtual ~EmotionLookup() = default;
    virtual void LoadEmoticons(const std::string& iniPath) = 0;
    // Registers the file's hot keys on the window (unregistering the old).
    virtual void LoadHotKeys(const std::string& iniPath, WindowHandle window) = 0;
    virtual void UnregisterAll(WindowHandle window) = 0;
    // The script file name of the first emoticon found in the text, or "".
    virtual std::string FindScriptForText(const std::string& text) = 0;
    virtual std::string FindScriptForHotKey(WParam hotKeyId) = 0;
};

// The virtual camera's frame, as the controller feeds it: blank frames.
class VirtualCamera {
public:
    virtual ~VirtualCamera() = default;
    // Pushes one blank 320 x 240 picture; false when the device module
    // cannot be reached.
    virtual bool PushBlankFrame() = 0;
};

// Reads the start-up web notice: at most `limit` bytes from the address, the
// agent name sent along; false when nothing came within the time-out.
class NoticeFetcher {
public:
    virtual ~NoticeFetcher() = default;
    virtual bool Fetch(const std::string& address, const std::string& agent, std::size_t limit,
                       std::string& body) = 0;
};

// What the process entry hands the controller. The face view is made by
// `createFace` at initialisation (null: the control cannot be created).
struct ControllerParts {
    std::function<std::unique_ptr<FaceView>()> createFace;
    std::unique_ptr<VoiceEngine> voice;
    std::unique_ptr<CameraDevices> cameras;
    std::unique_ptr<EmotionLookup> emotions;
    std::unique_ptr<VirtualCamera> virtualCamera;
    std::unique_ptr<NoticeFetcher> notice;
    // The notice service's base address; empty: resource string 156.
    std::string noticeAddress;
};

}  // namespace zo
