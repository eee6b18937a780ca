/*
 * Drives the application from one window procedure: it takes Skype's lines, hot keys, timer ticks,
 * tool-button commands, tray messages and paths from other processes, and turns each into an
 * action on the view, the face, the voice, the cameras or the preferences. Procedure offers each
 * message to the Skype handler first and dispatches the rest itself. OnInitDialog builds the
 * window's state in numbered steps, and a failure there ends the program. Mode toggles flip a
 * flag, save it to the preferences and mirror it on a button. Quit tears everything down in a
 * fixed order and destroys the window, and the destructor then releases the parts.
 */
#include "app/controller/SkypeVXDlg.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/Folders.h"
#include "app/controller/MouseTracking.h"
#include "app/controller/OpenFileRules.h"
#include "app/controller/WebNotice.h"
#include "app/view/OpenFileMessage.h"
#include "platform/registry/Registry.h"
#include "platform/resource/ResourceModules.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"
#include "platform/window/Dialog.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeCommands.h"
#include "skype/SkypeNames.h"
#include "voice/AudioDevices.h"

namespace zo {

namespace {

namespace fs = std::filesystem;

// Paths handed over by another process are at most this long.
constexpr std::uint32_t kCopyDataPathLimit = 4096;

constexpr std::string_view kVendorKey = "Software\\Kestovan\\Mumbry for Skype\\2.0";
constexpr std::string_view kAuthoringKey = "Software\\Kestovan\\Mumbry\\4.0";

// Any status other than Success clears whatever the read may have left, so callers test for an
// empty string rather than a status.
std::string MachineValue(std::string_view key, std::string_view name) {
    std::string value;
    if (Registry::Default().ReadString(RegistryHive::LocalMachine, key, name, value) !=
        RegStatus::Success) {
        value.clear();
    }
    return value;
}

// The error_code overload keeps a missing or unreadable path from throwing; such a path, like an
// empty one, counts as not a folder.
bool IsFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

}  // namespace

// link_ is declared before skypeHandler_, so it is already built when the handler is given it;
// this object serves as both the notification handlers and the link host. visible_ is false for an
// autostart, which makes WM_WINDOWPOSCHANGING strip show requests until OpenTray.
CSkypeVXDlg::CSkypeVXDlg(AppView& view, ControllerParts parts, bool autoStart, std::string openPath)
    : view_(view),
      parts_(std::move(parts)),
      openPath_(std::move(openPath)),
      skypeHandler_(link_, *this, *this),
      visible_(!autoStart) {
    Trace(ProgramFolder() + "skypevx.log");
}

// Each optional part is checked before it is stopped, since any of them may be absent. The hot
// keys are unregistered while hwnd_ is still a window, and the window is destroyed last.
CSkypeVXDlg::~CSkypeVXDlg() {
    Trace("~CSkypeVXDlg()");
    // Released in the reverse order of their making: the hot keys first, the
    // voice pipeline and the face last.
    if (parts_.emotions) {
        parts_.emotions->UnregisterAll(hwnd_);
    }
    view_.DestroyPreview();
    parts_.emotions.reset();
    if (parts_.cameras) {
        parts_.cameras->StopLive();
    }
    parts_.cameras.reset();
    view_.DestroyTrayIcon();
    parts_.notice.reset();
    if (parts_.voice) {
        parts_.voice->Stop();
    }
    parts_.voice.reset();
    // The voice was set up with *face_ in OnInitDialog, so it is stopped and released before the
    // face it was given.
    face_.reset();
    parts_.virtualCamera.reset();
    // Quit normally destroyed the window already; IsWindow keeps a stale handle from being
    // destroyed twice.
    if (hwnd_ && IsWindow(hwnd_)) {
        DestroyWindow(hwnd_);
    }
}

// Both the modal and the modeless paths forward every message to Procedure, so they share one
// dispatcher.
LResult CSkypeVXDlg::DoModal() {
    WindowOptions options(kMainWindowClass, "", {}, 0, true);
    return DialogBox(
        options, [this](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return Procedure(hwnd, message, wParam, lParam);
        });
}

// A plain window does not receive WM_INITDIALOG, so it is sent by hand. Quit, reached when the
// voice set-up fails, destroys the window inside that send, hence the IsWindow check before
// showing.
bool CSkypeVXDlg::Create() {
    const WindowHandle hwnd =
        CreateWindow(WindowOptions(kMainWindowClass, ""),
                     [this](WindowHandle window, std::uint32_t message, WParam wParam,
                            LParam lParam) { return Procedure(window, message, wParam, lParam); });
    if (!hwnd) {
        return false;
    }
    SendMessage(hwnd, WM_INITDIALOG, 0, 0);
    if (!IsWindow(hwnd)) {
        return false;
    }
    ShowWindow(hwnd, SW_SHOW);
    return true;
}

std::string CSkypeVXDlg::Text(int stringId) const {
    char buffer[1024];
    LoadResString(static_cast<unsigned>(stringId), buffer, sizeof buffer);
    return buffer;
}

// Examples: "help.htm" becomes ProgramFolder() + "help.htm", while an address holding "://" or
// starting with "/" is returned unchanged. An empty address stays empty.
std::string CSkypeVXDlg::PageAddress(const std::string& address) const {
    if (address.empty() || address.find("://") != std::string::npos || address.front() == '/') {
        return address;
    }
    return ProgramFolder() + address;
}

std::string CSkypeVXDlg::Title() const {
    return Text(kTitleStringId);
}

int CSkypeVXDlg::SendSkype(const std::string& command) {
    return link_.SendSkypeCommand(command);
}

void CSkypeVXDlg::Show(int command) {
    if (hwnd_) {
        ShowWindow(hwnd_, command);
    }
}

void CSkypeVXDlg::Hide() {
    Show(SW_HIDE);
}

// WM_CREATE and WM_NCDESTROY are answered before the Skype handler, so hwnd_ and the observer are
// always updated. Every other message goes to skypeHandler_ first, which can claim it and set the
// result, and only unclaimed ones reach the switch.
LResult CSkypeVXDlg::Procedure(WindowHandle hwnd, std::uint32_t message, WParam wParam,
                               LParam lParam) {
    if (message == WM_CREATE) {
        hwnd_ = hwnd;
        if (windowObserver_) {
            windowObserver_(hwnd);
        }
        return 0;
    }
    if (message == WM_NCDESTROY) {
        if (windowObserver_) {
            windowObserver_({});
        }
        return 0;
    }
    LResult result = 0;
    if (skypeHandler_.Handle(hwnd, message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
        case WM_INITDIALOG:
            hwnd_ = hwnd;
            OnInitDialog();
            return 1;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved, so the mask compares only the
            // command. Closing hides the window and the avatar browser, and the default procedure
            // still runs, turning it into a WM_CLOSE that does nothing.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                Hide();
                if (view_.AvatarBrowserOpen()) {
                    view_.CloseAvatarBrowser();
                }
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_CLOSE:
            // Neither the close box nor Escape ends the program: only "quit".
            return 0;
        case WM_WINDOWPOSCHANGING:
            // While the window is meant to stay hidden, the show flag is cleared from each
            // position change, so a show request has no effect until OpenTray sets visible_.
            if (!visible_ && lParam != 0) {
                reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
            }
            return 0;
        case WM_WINDOWPOSCHANGED:
            view_.MainWindowShown(IsWindowVisible(hwnd), IsIconic(hwnd));
            return 0;
        case WM_TIMER:
            // Only the mouse-tracking timer is acted on; any other timer id is ignored.
            if (wParam == kMouseTimerId) {
                OnTimer();
            }
            return 0;
        case WM_HELP:
            OnToolButton(ToolButton::Help);
            return 1;
        case WM_DESTROY:
            if (view_.AvatarBrowserOpen()) {
                view_.CloseAvatarBrowser();
            }
            return 0;
        case WM_COMMAND:
            // The low word of wParam carries the command id; the notification code in the high
            // word is dropped.
            OnCommand(static_cast<std::uint32_t>(wParam & 0xFFFF));
            return 0;
        case WM_HOTKEY:
            OnHotKey(wParam);
            return 0;
        case WM_COPYDATA:
            OnCopyData(wParam, lParam);
            // Returning 1 acknowledges the copy to the sending process whether or not the path was
            // used.
            return 1;
        case kChatMessageCompleteMessage:
            if (wParam == 0) {
                OnChatMessageComplete();
            }
            return 0;
        case kAboutClosedMessage:
            return 0;
        case kOpenFileMessage: {
            std::string path;
            if (OpenFileMessagePath(wParam, path)) {
                OnOpenFile(path);
            }
            return 0;
        }
        case kPreviewClosedMessage:
            OnPreviewClosed();
            return 0;
        case kTrayNotificationMessage:
            view_.OnTrayNotification(wParam, lParam);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Returns false when the face view or the voice set-up is missing. A missing face posts
// kCommandQuit, so the quit runs later from the message loop, while a failed voice set-up quits at
// once.
bool CSkypeVXDlg::OnInitDialog() {
    // 1-2. The window's skin.
    view_.CreateMainWindow(hwnd_, SkinFolder());
    // 3. The mode buttons as they start.
    view_.SetButtonSelected(ToolButton::Eye, mouseTracking_);
    view_.SetButtonSelected(ToolButton::Sound, soundEffects_);
    view_.SetButtonSelected(ToolButton::Lip, lipSync_);
    // 4. Folders.
    scratchFolder_ = AppDataFolder() + "/tmp";
    MakePrivateFolder(scratchFolder_);
    shippedFaces_ = ShippedFacesFolder();
    tempFolder_ = TempFolder();
    // 5. The first shipped face, else the blank one.
    std::vector<std::string> faces;
    std::error_code error;
    // Directory order is unspecified, so the list is sorted to make the choice stable: "b.vxm" and
    // "a.vxm" give "a.vxm". The extension test is case-sensitive, so "A.VXM" is skipped. A missing
    // folder sets error, yields no entries and falls back to "empty.vxm".
    for (const auto& entry : fs::directory_iterator(shippedFaces_, error)) {
        if (entry.path().extension() == ".vxm" && entry.is_regular_file(error)) {
            faces.push_back(entry.path().string());
        }
    }
    std::sort(faces.begin(), faces.end());
    currentFace_ = faces.empty() ? ProgramFolder() + "empty.vxm" : faces.front();
    // 6. The face view.
    face_ = parts_.createFace ? parts_.createFace() : nullptr;
    if (!face_) {
        ShowMessageBox(kMessageBoxComponentMissing);
        PostMessage(hwnd_, WM_COMMAND, kCommandQuit, 0);
        return false;
    }
    if (!currentFace_.empty()) {
        face_->SetFaceFile(currentFace_);
        face_->SetHold(0);
        preferences_.WriteText(kPrefLastFace, currentFace_);
    }
    face_->SetFrameRate(-1);
    face_->SetIdleLife(1);
    face_->SetOption(8003, 1);
    face_->SetOption(8002, 1);
    face_->SetOption(0, 10);
    face_->SetOption(8004, 1);
    face_->SetBackColor(0);
    // 7. The separate face-authoring program and its data folders.
    const std::string authoring = MachineValue(kAuthoringKey, "Install Path");
    // authoringFolders_ holds two entries, template data then custom data. The authoring program
    // counts as found only when its install path is recorded and both data folders exist, and the
    // New button relies on this to choose the picker over the help page.
    authoringFolders_ = {MachineValue(kAuthoringKey, "Template Data"),
                         MachineValue(kAuthoringKey, "Custom Data")};
    authoringFound_ =
        !authoring.empty() && IsFolder(authoringFolders_[0]) && IsFolder(authoringFolders_[1]);
    // 8. Lists, emoticons, banner.
    view_.SetButtonSelected(ToolButton::ShippedFaces, true);
    view_.SetButtonSelected(ToolButton::MyFaces, false);
    if (parts_.emotions) {
        parts_.emotions->LoadEmoticons(ProgramFolder() + "emotion.ini");
    }
    view_.SetEmotionList(ShippedScriptsFolder(), "*.vxs");
    view_.SetFaceList(shippedFaces_, "*.vxm");
    // The banner's address is a web address or a page beside the program.
    const std::string banner = Text(kBannerAddressStringId);
    if (!banner.empty()) {
        view_.CreateBanner(PageAddress(banner));
    }
    // 9. Mouse tracking; the user's buttons wait for Skype to name the user.
    timerRunning_ = SetTimer(hwnd_, kMouseTimerId, kMouseTimerPeriodMs) != 0;
    SetUserButtonsEnabled(false);
    // 10. The live camera.
    std::string camera;
    // With no real camera, the camera button is deselected and disabled. Either way SetCameraMode
    // runs with the saved device and asks for the live camera only when face mode is off.
    if (parts_.cameras && parts_.cameras->FirstRealCamera(camera)) {
        firstCamera_ = camera;
        SetCameraButtonsEnabled(true);
    } else {
        view_.SetButtonSelected(ToolButton::Camera, false);
        SetCameraButtonsEnabled(false);
    }
    SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), !faceMode_);
    // 11. A blank picture until the face takes over.
    if (parts_.virtualCamera) {
        parts_.virtualCamera->PushBlankFrame();
    }
    // 13. The voice devices.
    if (!parts_.voice || !parts_.voice->SetUp(*face_)) {
        ShowMessageBox(kMessageBoxComponentMissing);
        Quit();
        return false;
    }
    // 14. Title and tray.
    const std::string title = Title();
    SetWindowText(hwnd_, title);
    view_.SetTitle(title);
    view_.CreateTrayIcon(hwnd_, title);
    // 15. Started with the session: into the tray.
    if (!visible_) {
        // This takes the same path as the close box: the window hides and only the tray icon
        // remains.
        SendMessage(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // 16-17.
    RunWebNotice();
    skypeHandler_.StartDiscovery(hwnd_);
    return true;
}

// Tool-button ids form a contiguous range from kToolButtonCommandBase, and the offset is the enum
// value, so kToolButtonCommandBase + 2 maps to the third enumerator. Ids outside the range and the
// three menu commands never overlap in handling.
void CSkypeVXDlg::OnCommand(std::uint32_t command) {
    switch (command) {
        case kCommandOpen:
            OpenTray();
            return;
        case kCommandSettings:
            OpenSettings();
            return;
        case kCommandQuit:
            Quit();
            return;
        default:
            break;
    }
    if (command >= kToolButtonCommandBase &&
        command < kToolButtonCommandBase + static_cast<std::uint32_t>(kToolButtonCount)) {
        OnToolButton(static_cast<ToolButton>(command - kToolButtonCommandBase));
    }
}

void CSkypeVXDlg::OpenTray() {
    // visible_ is set before showing, so WM_WINDOWPOSCHANGING stops stripping the show flag.
    visible_ = true;
    Show(SW_RESTORE);
    SetForegroundWindow(hwnd_);
}

// Each mode toggle flips its flag, saves it and mirrors it on its button before touching the part
// it drives.
void CSkypeVXDlg::OnToolButton(ToolButton button) {
    switch (button) {
        case ToolButton::Lip:
            lipSync_ = !lipSync_;
            preferences_.WriteInt(kPrefLipSync, lipSync_);
            view_.SetButtonSelected(ToolButton::Lip, lipSync_);
            if (parts_.voice) {
                parts_.voice->SetEnabled(lipSync_);
            }
            break;
        case ToolButton::Sound:
            soundEffects_ = !soundEffects_;
            preferences_.WriteInt(kPrefSoundEffect, soundEffects_);
            view_.SetButtonSelected(ToolButton::Sound, soundEffects_);
            if (face_) {
                // The face option takes the inverse of the flag: 0 while sound effects are on, 1
                // while they are off.
                face_->SetOption(2, soundEffects_ ? 0 : 1);
            }
            break;
        case ToolButton::Preview:
            // Skype is told to take its audio input from the virtual microphone before the preview
            // opens.
            SendSkype(SetDeviceCommand(kCmdAudioIn, kVirtualMicrophoneName));
            OpenPreview();
            break;
        case ToolButton::Camera:
            // faceMode_ true means the face is what the camera sends, so the live camera is
            // requested with the flag's negation.
            faceMode_ = !faceMode_;
            preferences_.WriteInt(kPrefUseVCamera, faceMode_);
            SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), !faceMode_);
            break;
        case ToolButton::Eye:
            mouseTracking_ = !mouseTracking_;
            preferences_.WriteInt(kPrefMouseTracking, mouseTracking_);
            view_.SetButtonSelected(ToolButton::Eye, mouseTracking_);
            break;
        case ToolButton::Exit:
            Hide();
            if (view_.AvatarBrowserOpen()) {
                view_.CloseAvatarBrowser();
            }
            view_.ShowTrayIcon();
            break;
        case ToolButton::HotKey:
            if (parts_.emotions) {
                view_.RunHotKeys(ShippedScriptsFolder(), userFolder_ + "/hotkey.ini",
                                 *parts_.emotions);
            }
            break;
        case ToolButton::Mana: {
            bool changed = false;
            const int result = view_.RunFaceManager(userFaces_, "*.vxm", preferences_, changed);
            // The list is refreshed only on OK with a change made, a user faces folder known and
            // no quit under way; Quit ends this dialog with IDCANCEL, which therefore counts as no
            // change.
            if (result == IDOK && !quitting_ && !userFaces_.empty() && changed) {
                view_.RefreshFaceList();
            }
            break;
        }
        case ToolButton::Set:
            OpenSettings();
            break;
        case ToolButton::New:
            if (authoringFound_) {
                view_.RunAvatarPicker(authoringFolders_, userFaces_);
            } else {
                view_.OpenHelp(PageAddress(Text(kAuthoringAddressStringId)));
            }
            break;
        case ToolButton::MyFaces:
            // While userFaces_ is still empty, before the user's settings are loaded, the user tab
            // cannot be shown.
            if (!userFaces_.empty()) {
                ShowFaceTab(true);
            }
            break;
        case ToolButton::ShippedFaces:
            ShowFaceTab(false);
            break;
        case ToolButton::Help:
            view_.OpenHelp(ProgramFolder() + Text(kHelpFileStringId));
            break;
        case ToolButton::Face:
            view_.SetButtonSelected(ToolButton::Face, true);
            break;
    }
}

void CSkypeVXDlg::ShowFaceTab(bool userFaces) {
    // The selected tab always names the folder the list shows.
    view_.SetButtonSelected(ToolButton::MyFaces, userFaces);
    view_.SetButtonSelected(ToolButton::ShippedFaces, !userFaces);
    view_.SetFaceList(userFaces ? userFaces_ : shippedFaces_, "*.vxm");
}

// Runs every kMouseTimerPeriodMs. A failed cursor or desktop read, or a desktop under 128 pixels
// in either dimension (for which ComputeMousePose reports invalid), leaves the face's pose as it
// was. The pointer at 960,540 on 1920x1080 gives zero look and head values.
void CSkypeVXDlg::OnTimer() {
    if (!mouseTracking_ || !face_) {
        return;
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!view_.CursorPosition(x, y) || !view_.DesktopSize(width, height)) {
        return;
    }
    const MousePose pose = ComputeMousePose(x, y, width, height);
    if (!pose.valid) {
        return;
    }
    face_->SetLookAt(pose.lookAt[0], pose.lookAt[1], pose.lookAt[2], pose.lookAt[3]);
    face_->SetHeadPose(pose.headPose[0], pose.headPose[1], pose.headPose[2]);
}

void CSkypeVXDlg::OnHotKey(WParam hotKeyId) {
    // While the hot-key dialog is open, a press goes to that dialog instead of playing a script.
    if (view_.DialogOpen(ModalDialog::HotKeys)) {
        view_.HotKeyPressedInDialog(hotKeyId);
        return;
    }
    if (!parts_.emotions) {
        return;
    }
    const std::string name = parts_.emotions->FindScriptForHotKey(hotKeyId);
    // An empty name means the key has no script bound to it; a found name is played from the
    // program's "vxs/" folder.
    if (!name.empty()) {
        PlayScript(ProgramFolder() + "vxs/" + name);
    }
}

// Accepted only when tagged kOpenFileMessage and 1 to 4096 bytes long. The text is cut at its
// first NUL, so a terminator counted in cbData, or none at all, gives the same path: the 10 bytes
// "/a/b.vxm\0\0" give "/a/b.vxm".
void CSkypeVXDlg::OnCopyData(WParam, LParam data) {
    // Another process hands a path over (a second instance given a file).
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(data);
    if (copy == nullptr || copy->dwData != kOpenFileMessage || copy->lpData == nullptr ||
        copy->cbData == 0 || copy->cbData > kCopyDataPathLimit) {
        return;
    }
    const char* bytes = static_cast<const char*>(copy->lpData);
    std::string path(bytes, copy->cbData);
    path = path.substr(0, path.find('\0'));
    OnOpenFile(path);
}

void CSkypeVXDlg::PlayScript(const std::string& path) {
    // The callback lets the face toggle the wait cursor while it is busy, and the trace is written
    // only when PlayScript returns true.
    if (face_ && face_->PlayScript(path, [this](bool busy) { view_.SetWaitCursor(busy); })) {
        Trace("script: " + path);
    }
}

void CSkypeVXDlg::OnOpenFile(const std::string& path) {
    // Ignored outside face mode and for anything but an absolute path, so "faces/a.vxm" does
    // nothing.
    if (!faceMode_ || path.empty() || path.front() != '/') {
        return;
    }
    switch (ClassifyOpenPath(path)) {
        case OpenFileKind::Face: {
            if (view_.MessageBox(kMessageBoxLoadFace, Text(kMessageBoxLoadFace), MB_YESNO) !=
                IDYES) {
                return;
            }
            // The given path is checked as a package, but the scratch copy is what gets loaded.
            if (!IsFaceModelFile(path)) {
                ShowMessageBox(kMessageBoxFaceRefused);
                return;
            }
            if (parts_.virtualCamera) {
                parts_.virtualCamera->PushBlankFrame();
            }
            const std::string copy = CopyToScratch(path);
            if (!LoadFace(copy)) {
                ShowMessageBox(kMessageBoxFaceRefused);
                return;
            }
            // LoadFace has set currentFace_ to the scratch copy, so that copy, not the given path,
            // is saved as the last face.
            preferences_.WriteText(kPrefLastFace, currentFace_);
            if (!inCall_) {
                OpenPreview();
            }
            return;
        }
        case OpenFileKind::Script:
            // A script that is not there plays nothing, so nothing opens.
            if (!FileExists(path)) {
                return;
            }
            // The preview opens before the script plays, and only outside a call.
            if (!inCall_) {
                OpenPreview();
            }
            // Only the file name is kept: "/x/y/smile.vxs" gives "smile.vxs".
            currentScript_ = FileNameOf(path);
            PlayScript(path);
            return;
        case OpenFileKind::None:
            return;
    }
}

// The face is stopped before switching. If the new file is refused, the previous face is loaded
// back; currentFace_ changes only on success.
bool CSkypeVXDlg::LoadFace(const std::string& path) {
    if (!face_) {
        return false;
    }
    face_->Stop();
    if (!face_->SetFaceFile(path)) {
        // The control refused it: the face shown before stays.
        if (!currentFace_.empty()) {
            face_->SetFaceFile(currentFace_);
        }
        return false;
    }
    currentFace_ = path;
    return true;
}

// An existing preview is only brought up again, so voice Start runs only when a new preview is
// made. A new one is created under a wait cursor, starts the voice with the current lip-sync
// setting and reapplies the camera mode.
void CSkypeVXDlg::OpenPreview() {
    if (view_.PreviewExists()) {
        view_.ShowPreview();
        return;
    }
    previewOpen_ = true;
    view_.SetWaitCursor(true);
    view_.OpenPreview(hwnd_, preferences_);
    view_.SetWaitCursor(false);
    if (parts_.voice) {
        parts_.voice->Start(lipSync_);
    }
    SetCameraMode(preferences_.ReadText(kPrefVideoDevice, ""), !faceMode_);
}

void CSkypeVXDlg::DestroyPreview() {
    if (view_.PreviewExists()) {
        view_.DestroyPreview();
    }
    previewOpen_ = false;
}

// Outside a call, closing the preview stops the audio. Option 8001 gets faceMode_ during a call
// and 0 otherwise. The Preview button is re-enabled through UpdateModeButtons because previewOpen_
// is now false.
void CSkypeVXDlg::OnPreviewClosed() {
    previewOpen_ = false;
    if (!inCall_) {
        StopAudio();
    }
    if (face_) {
        face_->SetOption(8001, inCall_ ? faceMode_ : 0);
        if (!inCall_) {
            face_->SetOption(8003, 1);
        }
    }
    UpdateModeButtons();
}

void CSkypeVXDlg::StopAudio() {
    if (parts_.voice) {
        parts_.voice->Stop();
    }
}

void CSkypeVXDlg::UpdateModeButtons() {
    view_.SetButtonSelected(ToolButton::Eye, mouseTracking_);
    view_.SetButtonSelected(ToolButton::Sound, soundEffects_);
    view_.SetButtonSelected(ToolButton::Lip, lipSync_);
    // Preview can be pressed only when no preview is open and no call is running.
    view_.SetButtonEnabled(ToolButton::Preview, !previewOpen_ && !inCall_);
}

void CSkypeVXDlg::SetUserButtonsEnabled(bool enabled) {
    for (ToolButton button : {ToolButton::Face, ToolButton::Mana, ToolButton::MyFaces,
                              ToolButton::New, ToolButton::HotKey}) {
        view_.SetButtonEnabled(button, enabled);
    }
}

void CSkypeVXDlg::SetCameraButtonsEnabled(bool enabled) {
    view_.SetButtonEnabled(ToolButton::Camera, enabled);
}

// A notice address given in parts_ overrides the resource one, and with neither, or no notice
// part, nothing is fetched. The query carries three values from the vendor key, each empty when
// unreadable. Any address the answer names is opened only after the user says yes.
void CSkypeVXDlg::RunWebNotice() {
    const std::string base =
        parts_.noticeAddress.empty() ? Text(kNoticeBaseStringId) : parts_.noticeAddress;
    if (base.empty() || !parts_.notice) {
        return;
    }
    const std::string query = BuildNoticeQuery(base, MachineValue(kVendorKey, "OEM"),
                                               MachineValue(kVendorKey, "Language ID"),
                                               MachineValue(kVendorKey, "Product Build"));
    std::string answer;
    if (!parts_.notice->Fetch(query, Title(), kNoticeReadLimit, answer)) {
        return;
    }
    std::string address;
    if (NoticeAsks(answer, address) &&
        view_.MessageBox(kMessageBoxNotice, Text(kMessageBoxNotice), MB_YESNO) == IDYES) {
        view_.OpenHelp(address);
    }
}

void CSkypeVXDlg::ShowTrayBalloon(int stringId) {
    const std::string title = Title();
    view_.ShowTrayBalloon(Text(stringId), title, kBalloonWarning, 5);
    // The tooltip adds the connected text only for kTooltipConnected; any other id, a warning or
    // kTooltipNotConnected, adds the not-connected text.
    view_.SetTrayTooltip(
        title + Text(stringId == kTooltipConnected ? kTooltipConnected : kTooltipNotConnected));
}

void CSkypeVXDlg::ShowMessageBox(int stringId) {
    view_.MessageBox(stringId, Text(stringId), MB_OK | MB_ICONWARNING);
}

void CSkypeVXDlg::SetQuitWait(std::uint32_t milliseconds) {
    quitWaitMs_ = milliseconds;
}

void CSkypeVXDlg::Quit() {
    // Runs once: quitting_ and the window check make a second call, or one after the window is
    // gone, do nothing.
    if (quitting_ || !hwnd_ || !IsWindow(hwnd_)) {
        return;
    }
    quitting_ = true;
    DestroyPreview();
    // Each modal dialog still open is ended with IDCANCEL before the timer, audio and window go.
    for (ModalDialog dialog : {ModalDialog::FaceManager, ModalDialog::HotKeys,
                               ModalDialog::Settings, ModalDialog::AvatarPicker}) {
        if (view_.DialogOpen(dialog)) {
            view_.EndDialog(dialog, IDCANCEL);
        }
    }
    if (timerRunning_) {
        KillTimer(hwnd_, kMouseTimerId);
        timerRunning_ = false;
    }
    StopAudio();
    // The audio threads finish their last blocks before Skype is given its
    // own devices back.
    std::this_thread::sleep_for(std::chrono::milliseconds(quitWaitMs_));
    // Skype gets its saved devices back only after the wait, and the window is destroyed last,
    // which lets the destructor's own IsWindow check skip it.
    RestoreSkypeDevices();
    DestroyWindow(hwnd_);
}

}  // namespace zo
