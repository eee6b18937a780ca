#pragma once

// The main window: the application's controller. It routes every event —
// Skype's lines, hot keys, file-open requests, tray and tool-button commands,
// the mouse-tracking timer — to the action that handles it, and owns what
// those actions drive. It is a window of platform/window, so Skype and a
// second instance reach it by its handle; it never draws: what it shows goes
// through the view (AppView). Everything runs on the thread that calls
// DoModal.

#include <functional>
#include <memory>
#include <string>

#include "app/controller/ChatMessageAssembler.h"
#include "app/controller/ControllerParts.h"
#include "app/settings/PreferenceStore.h"
#include "app/view/AppView.h"
#include "platform/thread/Message.h"
#include "skype/NotificationDispatcher.h"
#include "skype/SkypeLink.h"
#include "skype/SkypeMessageHandler.h"
#include "voice/VideoDevices.h"

namespace zo {

// The main window's class name and title string.
inline constexpr const char* kMainWindowClass = "VX4SkypeMainWindow";
inline constexpr int kTitleStringId = 119;
// The mouse-tracking timer.
inline constexpr std::uint64_t kMouseTimerId = 1;
inline constexpr std::uint32_t kMouseTimerPeriodMs = 100;
// How long the quit sequence lets the audio threads wind down.
inline constexpr std::uint32_t kQuitAudioWaitMs = 650;

// Resource ids of the message boxes and texts the controller shows.
inline constexpr int kMessageBoxFaceRefused = 106;
inline constexpr int kMessageBoxOldSkype = 125;
inline constexpr int kHelpFileStringId = 126;
// Where a user without the face-authoring program learns about making faces.
inline constexpr int kAuthoringAddressStringId = 104;
inline constexpr int kMessageBoxComponentMissing = 128;
inline constexpr int kBannerAddressStringId = 147;
inline constexpr int kMessageBoxLoadFace = 149;
inline constexpr int kTooltipConnected = 153;
inline constexpr int kTooltipNotConnected = 154;
inline constexpr int kMessageBoxNotice = 155;
inline constexpr int kNoticeBaseStringId = 156;

class CSkypeVXDlg final : public NotificationHandlers, public SkypeLinkHost {
public:
    // `autoStart`: started by the desktop session ("iMode"): the window stays
    // hidden until the tray's "open". `openPath`: a face or script to open
    // once Skype has named the user (empty: none).
    CSkypeVXDlg(AppView& view, ControllerParts parts, bool autoStart, std::string openPath = {});
    ~CSkypeVXDlg() override;
    CSkypeVXDlg(const CSkypeVXDlg&) = delete;
    CSkypeVXDlg& operator=(const CSkypeVXDlg&) = delete;

    // Creates the window, initialises it and runs it until the quit sequence
    // destroys it. Returns the modal loop's result.
    LResult DoModal();
    // The same window without a modal loop of its own, for a caller that runs
    // the thread's messages itself: created, initialised and shown. False
    // when it could not be made or its initialisation ended it.
    bool Create();

    // The quit sequence; also what SIGTERM and SIGINT lead to.
    void Quit() override;
    // Told the window's handle when it is made and none when it is gone (on
    // the window's thread), for whoever must reach it from another thread.
    void SetWindowObserver(std::function<void(WindowHandle)> observer) {
        windowObserver_ = std::move(observer);
    }
    // How long the quit sequence waits for the audio threads (tests shorten it).
    void SetQuitWait(std::uint32_t milliseconds);

    // What tests and the entry look at.
    WindowHandle handle() const { return hwnd_; }
    bool attached() const { return skypeHandler_.attached(); }
    bool inCall() const { return inCall_; }
    const std::string& callId() const { return callId_; }
    bool faceMode() const { return faceMode_; }
    bool mouseTracking() const { return mouseTracking_; }
    bool lipSync() const { return lipSync_; }
    bool soundEffects() const { return soundEffects_; }
    bool callInFaceMode() const { return callInFaceMode_; }
    bool quitting() const { return quitting_; }
    const std::string& currentFace() const { return currentFace_; }
    const std::string& currentScript() const { return currentScript_; }
    const std::string& userHandle() const { return userHandle_; }
    const std::string& userFolder() const { return userFolder_; }
    const std::string& savedAudioIn() const { return savedAudioIn_; }
    const std::string& savedVideoIn() const { return savedVideoIn_; }
    const PreferenceStore& preferences() const { return preferences_; }
    int skypeMajor() const { return skypeMajor_; }
    int skypeMinor() const { return skypeMinor_; }

    // NotificationHandlers: Skype's lines.
    void OnCall(const NotificationRecord& record) override;
    void OnChatMessage(const NotificationRecord& record) override;
    void OnConnectionStatus(const NotificationRecord& record) override;
    void OnCurrentUserHandle(const NotificationRecord& record) override;
    void OnActiveCalls(const NotificationRecord& record) override;
    void OnSkypeVersion(const NotificationRecord& record) override;
    void OnAudioIn(const NotificationRecord& record) override;
    void OnVideoIn(const NotificationRecord& record) override;

    // SkypeLinkHost
    void ShowTrayBalloon(int stringId) override;
    void ShowMessageBox(int stringId) override;

    // Sequences of the call handling.
    void OnCallStarted();
    void OnCallFinished();
    void RestoreSkypeDevices();
    void OnSkypeLoggedOut();
    void SetCameraMode(const std::string& deviceName, bool liveCamera);

    // The per-user settings, once Skype has named its user.
    void LoadUserSettings(const std::string& userHandle);

private:
    LResult Procedure(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);
    bool OnInitDialog();
    void OnCommand(std::uint32_t command);
    void OnToolButton(ToolButton button);
    void OnTimer();
    void OnHotKey(WParam hotKeyId);
    void OnChatMessageComplete();
    void OnOpenFile(const std::string& path);
    void OnPreviewClosed();
    void OnCopyData(WParam sender, LParam data);
    void OpenTray();
    void OpenSettings();

    void OpenPreview();
    void DestroyPreview();
    void PlayScript(const std::string& path);
    bool LoadFace(const std::string& path);
    // Selects the user's faces tab or the shipped one and lists its folder.
    void ShowFaceTab(bool userFaces);
    std::string CopyToScratch(const std::string& face);
    void FillFaceList();
    void UpdateModeButtons();
    void SetUserButtonsEnabled(bool enabled);
    void SetCameraButtonsEnabled(bool enabled);
    void StopAudio();
    void RunWebNotice();
    int SendSkype(const std::string& command);
    std::string Text(int stringId) const;
    std::string Title() const;
    // A page's address: a web address or absolute path as it is, anything
    // else beside the program.
    std::string PageAddress(const std::string& address) const;
    void Show(int command);
    void Hide();

    AppView& view_;
    ControllerParts parts_;
    std::string openPath_;
    WindowHandle hwnd_;

    // The Skype link and its state.
    SkypeLink link_;
    SkypeMessageHandler skypeHandler_;
    std::string callId_;
    bool inCall_ = false;
    std::string savedAudioIn_;
    bool savedAudioInLearnt_ = false;
    std::string savedVideoIn_;
    bool savedVideoInLearnt_ = false;
    std::string userHandle_;
    std::int32_t lastChatMessageId_ = -1;
    int skypeMajor_ = 0;
    int skypeMinor_ = 0;
    ChatMessageAssembler assembler_;

    // Modes.
    bool visible_;
    bool quitting_ = false;
    bool mouseTracking_ = false;
    bool lipSync_ = false;
    bool soundEffects_ = true;
    bool faceMode_ = true;
    bool callInFaceMode_ = true;
    bool previewOpen_ = false;
    bool settingsLoaded_ = false;
    bool timerRunning_ = false;
    bool authoringFound_ = false;
    std::vector<std::string> authoringFolders_;  // its template and custom data
    std::uint32_t quitWaitMs_ = kQuitAudioWaitMs;

    // Folders and files.
    std::string scratchFolder_;
    std::string shippedFaces_;
    std::string tempFolder_;
    std::string userFolder_;
    std::string userFaces_;
    std::string currentFace_;
    std::string currentScript_;
    std::string firstCamera_;
    PreferenceStore preferences_;

    std::unique_ptr<FaceView> face_;
    std::function<void(WindowHandle)> windowObserver_;
};

}  // namespace zo
