// The main window's handling of Skype's lines: calls, chat messages, the
// connection, the version and the devices Skype uses.

#include <charconv>

#include "app/Folders.h"
#include "app/controller/SkypeVXDlg.h"
#include "app/view/AppView.h"
#include "platform/trace/Trace.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeCommands.h"
#include "skype/SkypeNames.h"
#include "skype/SplitString.h"
#include "voice/AudioDevices.h"

namespace zo {

namespace {

// Decimal text to integer as the system converts it: blanks, a sign, then
// the leading digits; 0 when there are none, and the value saturates rather
// than wrapping.
std::int32_t LeadingInt(const std::string& text) {
    // Blanks here are only spaces and tabs. Example: "  -12x" skips two blanks, takes the sign and
    // stops at 'x', giving -12; "x" gives 0. Message ids and version parts pass through here.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The cap is INT32_MAX + 1, so "-2147483648" comes out as INT32_MIN exactly. Any longer
        // run of digits stays at the cap instead of overflowing the 64-bit value:
        // "99999999999999999999" ends at INT32_MAX.
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), INT32_MAX + 1LL);
    }
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Compares byte by byte after tolower, so only ASCII letters fold. Lengths must match first. The
// cast to unsigned char keeps bytes above 0x7F out of tolower's undefined negative range.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void CSkypeVXDlg::OnCall(const NotificationRecord& record) {
    // Taken from every CALL status, RINGING included, so that a later INPROGRESS, FINISHED or quit
    // already has the id.
    callId_ = record.id;
    if (record.value == "INPROGRESS") {
        // Sent before OnCallStarted, which sets the virtual microphone again as its last command.
        // An INPROGRESS line therefore sends six commands that begin and end with it.
        SendSkype(SetDeviceCommand(kCmdAudioIn, kVirtualMicrophoneName));
        OnCallStarted();
    } else if (record.value == "FINISHED") {
        OnCallFinished();
    }
}

void CSkypeVXDlg::OnActiveCalls(const NotificationRecord& record) {
    // Only the first listed call is used. "55, 66" gives "55", while ",7" gives an empty first
    // entry and so changes nothing.
    const auto calls = SplitString(record.value, ",", 1);
    // The answer to the attach burst can arrive after a CALL event, even in
    // the middle of handling it (while one of its commands is being sent): an
    // empty list is then older news than that call, whose id the start and
    // quit sequences still need. With no call known it changes nothing.
    if (calls.front().empty()) {
        return;
    }
    callId_ = calls.front();
    if (!callId_.empty()) {
        OnCallStarted();
    }
}

void CSkypeVXDlg::OnChatMessage(const NotificationRecord& record) {
    if (record.property == kPropStatus) {
        if (record.value == "READ" || record.value == "SENT" || record.value == "SENDING") {
            // The body is asked for only when sending the partner request returned nonzero.
            // Statuses other than these three ask nothing.
            if (SendSkype(GetMessagePropertyCommand(record.id, kPropPartnerHandle)) != 0) {
                SendSkype(GetMessagePropertyCommand(record.id, kPropBody));
            }
        }
        return;
    }
    if (record.property == kPropBody || record.property == kPropPartnerHandle) {
        // The id goes through LeadingInt, so "x" becomes 0 and an oversized id saturates. The
        // window is handed to the assembler before each part is added.
        assembler_.SetWindow(hwnd_);
        assembler_.Add(LeadingInt(record.id), record.property, record.value);
    }
}

void CSkypeVXDlg::OnChatMessageComplete() {
    const ChatMessageAssembler::Message message = assembler_.current();
    // Repeated answers for the same message reach here again. Comparing ids lets a message play at
    // most once.
    if (message.id == lastChatMessageId_) {
        return;
    }
    // Recorded before the partner check, so a message from another handle is marked done as well.
    lastChatMessageId_ = message.id;
    if (message.partner != userHandle_ || !parts_.emotions) {
        return;
    }
    const std::string name = parts_.emotions->FindScriptForText(message.body);
    if (!name.empty()) {
        PlayScript(ProgramFolder() + "vxs/" + name);
    }
}

void CSkypeVXDlg::OnConnectionStatus(const NotificationRecord& record) {
    // Matched without case, so "loggedout" counts too.
    if (EqualsIgnoringCase(record.value, "LOGGEDOUT")) {
        OnSkypeLoggedOut();
        // The state is left attached only when Skype is installed and its main window exists.
        if (SkypeIsInstalled() == 0 || !FindWindow("tSkMainForm.UnicodeClass", nullptr)) {
            ShowTrayBalloon(kBalloonSkypeMissing);
            skypeHandler_.SetAttached(false);
        }
    }
}

void CSkypeVXDlg::OnCurrentUserHandle(const NotificationRecord& record) {
    LoadUserSettings(record.value);
}

void CSkypeVXDlg::OnSkypeVersion(const NotificationRecord& record) {
    skypeMajor_ = 0;
    skypeMinor_ = 0;
    const auto parts = SplitString(record.value, ".", 1);
    if (parts.size() == 2) {
        skypeMajor_ = LeadingInt(parts[0]);
        skypeMinor_ = LeadingInt(parts[1]);
    }
    // Computed wide: a huge major part must not wrap round into "new enough".
    if (static_cast<std::int64_t>(skypeMinor_) + 10LL * skypeMajor_ < 20) {
        ShowMessageBox(kMessageBoxOldSkype);
        Quit();
    }
}

void CSkypeVXDlg::OnAudioIn(const NotificationRecord& record) {
    Trace("CMDTYPE_AUDIOIN(0):" + record.value);
    // Skype's own microphone is learnt once per run. An empty answer still counts as learnt, with
    // an empty name.
    if (savedAudioIn_.empty() && !savedAudioInLearnt_) {
        savedAudioIn_ = record.value;
        if (record.value != kVirtualMicrophoneName) {
            savedAudioInLearnt_ = true;
        } else {
            // Skype already uses the virtual microphone (left over from a run
            // that ended badly): its own device is learnt after a reset.
            SendSkype(SetDeviceCommand(kCmdAudioIn, ""));
            savedAudioIn_.clear();
            SendSkype(GetDeviceCommand(kCmdAudioIn));
        }
    }
    Trace("CMDTYPE_AUDIOIN(1):" + record.value);
}

void CSkypeVXDlg::OnVideoIn(const NotificationRecord& record) {
    // Only the first answer counts, so the GET VIDEO_IN a call sends, answered with the virtual
    // camera, never replaces Skype's own camera.
    if (savedVideoIn_.empty() && !savedVideoInLearnt_) {
        savedVideoIn_ = record.value;
        savedVideoInLearnt_ = true;
    }
}

void CSkypeVXDlg::OnCallStarted() {
    inCall_ = true;
    // With calls set to face mode, face mode is forced on and the live camera stops. Otherwise the
    // live camera stays on.
    if (callInFaceMode_ && !faceMode_) {
        faceMode_ = true;
    }
    SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), !faceMode_);
    Show(SW_RESTORE);
    // Lines that arrive while a command is being sent are handled meanwhile;
    // the video of this call is restarted whatever they change.
    const std::string id = callId_;
    // Video sending is stopped and restarted around the switch to the virtual camera, so the
    // running call picks up the new device.
    SendSkype(GetDeviceCommand(kCmdVideoIn));
    SendSkype(VideoSendCommand(id, false));
    SendSkype(SetDeviceCommand(kCmdVideoIn, kVirtualCameraName));
    SendSkype(VideoSendCommand(id, true));
    SendSkype(SetDeviceCommand(kCmdAudioIn, kVirtualMicrophoneName));
    if (parts_.voice) {
        // The voice starts with whatever lipSync_ holds now. Before a user's settings are read,
        // that is off.
        parts_.voice->Start(lipSync_);
    }
}

void CSkypeVXDlg::OnCallFinished() {
    // Cleared first, so commands sent below cannot name the finished call.
    callId_.clear();
    inCall_ = false;
    DestroyPreview();
    if (view_.DialogOpen(ModalDialog::AvatarPicker)) {
        view_.EndDialog(ModalDialog::AvatarPicker, IDCANCEL);
    }
    if (view_.AvatarBrowserOpen()) {
        view_.CloseAvatarBrowser();
    }
    // Hands back the devices learnt from Skype, the microphone first and then the camera.
    SendSkype(SetDeviceCommand(kCmdAudioIn, savedAudioIn_));
    SendSkype(SetDeviceCommand(kCmdVideoIn, savedVideoIn_));
    if (!faceMode_) {
        SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), false);
    }
    if (face_) {
        face_->SetOption(8001, faceMode_);
        face_->SetOption(8003, 1);
    }
    UpdateModeButtons();
    StopAudio();
    Hide();
}

void CSkypeVXDlg::RestoreSkypeDevices() {
    SendSkype(SetDeviceCommand(kCmdAudioIn, savedAudioIn_));
    SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), false);
    // Copied because lines handled while a command is being sent can change callId_.
    const std::string id = callId_;
    if (id.empty()) {
        SendSkype(SetDeviceCommand(kCmdVideoIn, savedVideoIn_));
    } else {
        // During a call, the video is stopped and started around the device change so the call
        // takes Skype's camera again.
        SendSkype(VideoSendCommand(id, false));
        SendSkype(SetDeviceCommand(kCmdVideoIn, savedVideoIn_));
        SendSkype(VideoSendCommand(id, true));
    }
}

void CSkypeVXDlg::OnSkypeLoggedOut() {
    // Preference writes stop here, so switches toggled while logged out leave the previous user's
    // file alone.
    preferences_.SetWritingEnabled(false);
    userFaces_.clear();
    if (view_.DialogOpen(ModalDialog::FaceManager)) {
        view_.EndDialog(ModalDialog::FaceManager, IDCANCEL);
    }
    SetUserButtonsEnabled(false);
    view_.SetButtonSelected(ToolButton::Face, true);
    LoadFace(ProgramFolder() + "empty.vxm");
    if (parts_.virtualCamera) {
        parts_.virtualCamera->PushBlankFrame();
    }
    RestoreSkypeDevices();
    ShowTrayBalloon(kBalloonApiNotAvailable);
    // Cleared so that the next CURRENTUSERHANDLE loads that user's settings.
    settingsLoaded_ = false;
    inCall_ = false;
    if (view_.AvatarBrowserOpen()) {
        view_.CloseAvatarBrowser();
    }
    // These two commands follow RestoreSkypeDevices' own, so outside a call a log-out sends four
    // SET commands in all.
    SendSkype(SetDeviceCommand(kCmdAudioIn, savedAudioIn_));
    SendSkype(SetDeviceCommand(kCmdVideoIn, savedVideoIn_));
    if (!faceMode_) {
        SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), false);
    }
    if (face_) {
        face_->SetOption(8001, faceMode_);
    }
    UpdateModeButtons();
    StopAudio();
    Hide();
}

void CSkypeVXDlg::SetCameraMode(const std::string& deviceName, bool liveCamera) {
    view_.SetButtonSelected(ToolButton::Camera, liveCamera);
    view_.ShowCameraImage(liveCamera ? 1 : 0);
    view_.ShowLivePicture(liveCamera);
    if (!liveCamera) {
        if (parts_.cameras) {
            parts_.cameras->StopLive();
        }
        if (face_) {
            // The face's options depend on whether a call or the preview is running at the moment
            // the live camera is turned off.
            const bool running = inCall_ || previewOpen_;
            face_->SetOption(8001, running ? 1 : 0);
            face_->SetOption(8003, running ? 0 : 1);
            face_->SetOption(2, soundEffects_ ? 0 : 1);
        }
        UpdateModeButtons();
        return;
    }
    if (face_) {
        face_->SetOption(8001, 0);
        face_->SetOption(8003, 1);
        face_->SetOption(2, 1);
    }
    // deviceName is used only here. A camera that fails to start is only traced, and the view
    // stays in live mode.
    if (parts_.cameras && !parts_.cameras->StartLive(deviceName, view_.PictureArea())) {
        Trace("live camera: \"" + deviceName + "\" is not there");
    }
}

}  // namespace zo
