// The main window's per-user part: the settings of the Skype account in use,
// its faces, and the settings dialog.

#include <algorithm>
#include <filesystem>

#include "app/Folders.h"

#include "app/controller/SkypeVXDlg.h"
#include "app/settings/AutoStart.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"
#include "platform/wave/Wave.h"
#include "voice/AudioDevices.h"

namespace zo {

namespace {

namespace fs = std::filesystem;

// A handle names a folder of its own: nothing that could climb out of the
// product folder or name a hidden one.
bool IsSafeUserHandle(const std::string& handle) {
    if (handle.empty() || handle.size() > 255 || handle.front() == '.') {
        return false;
    }
    return handle.find('/') == std::string::npos && handle.find('\0') == std::string::npos;
}

std::vector<std::string> FacesIn(const std::string& folder) {
    std::vector<std::string> faces;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".vxm" && entry.is_regular_file(error)) {
            faces.push_back(entry.path().string());
        }
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

std::vector<std::string> InputDeviceNames() {
    std::vector<std::string> names;
    const unsigned count = WaveInDeviceCount();
    for (unsigned id = 0; id < count; ++id) {
        WaveDeviceCaps caps;
        if (WaveInDeviceCaps(static_cast<int>(id), caps) == MMSYSERR_NOERROR) {
            names.emplace_back(caps.productName);
        }
    }
    return names;
}

}  // namespace

void CSkypeVXDlg::LoadUserSettings(const std::string& userHandle) {
    if (settingsLoaded_) {
        return;
    }
    if (!IsSafeUserHandle(userHandle)) {
        Trace("user settings: the user handle \"" + userHandle + "\" names no folder");
        return;
    }
    settingsLoaded_ = true;
    // 1-3. The account's folders and preference file.
    userHandle_ = userHandle;
    const std::string root = AppDataFolder();
    userFolder_ = root + "/Kestovan/VX4Skype/" + userHandle;
    userFaces_ = userFolder_ + "/MyAvatar";
    for (const std::string& folder :
         {root + "/Kestovan", root + "/Kestovan/VX4Skype", userFolder_, userFaces_}) {
        CreateFolder(folder);
    }
    // Faces are copied into the scratch folder and old copies deleted there.
    MakePrivateFolder(userFolder_ + "/tmp");
    preferences_.SetPath(userFolder_ + "/pref.ini");
    preferences_.SetWritingEnabled(true);
    Trace("user settings: " + preferences_.path());
    // 4. The user's faces, when there are any: an empty list would hide the
    // shipped faces behind a tab that still reads "Faces".
    ShowFaceTab(!FacesIn(userFaces_).empty());
    // 5. The face: the last one used, else a copy of the first shipped one.
    std::string face = preferences_.ReadText(kPrefLastFace, "");
    if (face.empty() || !FileExists(face)) {
        const auto shipped = FacesIn(shippedFaces_);
        face = shipped.empty() ? ProgramFolder() + "empty.vxm" : CopyToScratch(shipped.front());
    }
    if (LoadFace(face)) {
        preferences_.WriteText(kPrefLastFace, face);
    }
    // 6-7. The user's buttons and hot keys.
    SetUserButtonsEnabled(true);
    view_.SetButtonSelected(ToolButton::Face, true);
    if (parts_.emotions) {
        parts_.emotions->LoadHotKeys(userFolder_ + "/hotkey.ini", hwnd_);
    }
    // 8. The switches.
    mouseTracking_ = preferences_.ReadFlag(kPrefMouseTracking, 1) != 0;
    soundEffects_ = preferences_.ReadFlag(kPrefSoundEffect, 1) != 0;
    lipSync_ = preferences_.ReadFlag(kPrefLipSync, 1) != 0;
    if (parts_.voice && (inCall_ || previewOpen_)) {
        // A call already under way when the user became known started its
        // voice before the user's switch was read.
        parts_.voice->SetEnabled(lipSync_);
    }
    std::string video = preferences_.ReadText(kPrefVideoDevice, "");
    std::string audio = preferences_.ReadText(kPrefAudioDevice, "");
    // 9. The live camera: the stored one when it is there, else the first.
    if (video.empty() || !parts_.cameras || !parts_.cameras->IsVideoDevicePresent(video)) {
        std::string first;
        if (parts_.cameras && parts_.cameras->FirstRealCamera(first)) {
            video = first;
            preferences_.WriteText(kPrefVideoDevice, video);
        } else {
            view_.SetButtonSelected(ToolButton::Camera, false);
            view_.ShowCameraImage(1);
            SetCameraButtonsEnabled(false);
        }
    }
    if (parts_.cameras && !video.empty() && parts_.cameras->IsVideoDevicePresent(video)) {
        SetCameraButtonsEnabled(true);
    }
    // 10. The microphone.
    if (audio.empty() && FirstRealAudioInput(audio) != 0) {
        preferences_.WriteText(kPrefAudioDevice, audio);
    }
    // 11-12.
    callInFaceMode_ = preferences_.ReadFlag(kPrefCallInAvatarMode, 1) != 0;
    UpdateModeButtons();
    if (face_) {
        face_->SetOption(2, soundEffects_ ? 0 : 1);
    }
    // A file given on the command line opens once the user is known.
    if (!openPath_.empty()) {
        const std::string path = std::move(openPath_);
        openPath_.clear();
        OnOpenFile(path);
    }
}

std::string CSkypeVXDlg::CopyToScratch(const std::string& face) {
    std::string folder = userFaces_.empty() ? TempFolder() : userFolder_ + "/tmp";
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();  // a trailing slash would let the check follow a link
    }
    // Old copies are deleted and the new one written here: only a folder that
    // is this user's alone will do.
    if (folder.empty() || !MakePrivateFolder(folder)) {
        return face;
    }
    std::error_code error;
    const fs::path source(face);
    // A face already in the scratch folder would be deleted before its copy.
    if (fs::equivalent(source.parent_path(), fs::path(folder), error)) {
        return face;
    }
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".vxm") {
            std::error_code removeError;
            fs::remove(entry.path(), removeError);
        }
    }
    const fs::path copy = fs::path(folder) / source.filename();
    if (!fs::copy_file(source, copy, fs::copy_options::overwrite_existing, error)) {
        Trace("scratch copy: " + face + " cannot be copied: " + error.message());
        return face;
    }
    return copy.string();
}

void CSkypeVXDlg::OpenSettings() {
    SettingsChoice choice;
    choice.audioDevices = InputDeviceNames();
    if (parts_.cameras) {
        choice.videoDevices = parts_.cameras->VideoDevices();
    }
    choice.audioDevice = preferences_.ReadText(kPrefAudioDevice, "");
    choice.videoDevice = preferences_.ReadText(kPrefVideoDevice, "");
    choice.callInAvatarMode = callInFaceMode_;
    choice.autoStart = AutoStartEnabled();
    if (view_.RunSettings(choice) != 2 || quitting_) {
        return;
    }
    preferences_.WriteText(kPrefAudioDevice, choice.audioDevice);
    if (parts_.voice) {
        parts_.voice->StartCapture(InputDeviceIdByName(choice.audioDevice));
    }
    preferences_.WriteText(kPrefVideoDevice, choice.videoDevice);
    if (parts_.cameras && parts_.cameras->IsVideoDevicePresent(choice.videoDevice)) {
        SetCameraButtonsEnabled(true);
    }
    callInFaceMode_ = choice.callInAvatarMode;
    preferences_.WriteInt(kPrefCallInAvatarMode, callInFaceMode_);
    SetAutoStart(choice.autoStart, ExecutablePath());
}

}  // namespace zo
