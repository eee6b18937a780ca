#pragma once

// What the main controller (CSkypeVXDlg) asks of the windows the user sees.
//
// The controller is a window of platform/window and never draws: everything it
// shows goes through this interface, and everything the user does comes back
// to it as a window message to its handle (see "Events" below). The headless
// implementation (HeadlessView) records what would be shown, so the whole
// controller runs and is tested without a display; the windows of ui/
// implement the same interface with real windows.
//
// Threads: every operation is called on the user-interface thread, the thread
// that owns the controller's window, and may run that thread's messages
// meanwhile only where it says so (the modal dialogs).
//
// Events the view sends to the controller window (SendMessage on the same
// thread, or PostMessage when the view's own stack must unwind first):
//  - a click on a tool button: WM_COMMAND, wParam = the button's command id
//    (ToolButtonCommand below), lParam 0;
//  - a tray menu choice or a double-click on the tray icon: WM_COMMAND with
//    40001 (open), 40002 (settings) or 40004 (quit);
//  - a chosen list item: message 2025 with the item's full path, sent through
//    SendOpenFileMessage (OpenFileMessage.h);
//  - the preview window closed by the user: kPreviewClosedMessage, 0, 0;
//  - the about window closed itself: message 1129, 0, 0;
//  - the close box or Alt+F4: WM_SYSCOMMAND with SC_CLOSE.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/PreferenceStore.h"
#include "platform/thread/Message.h"

namespace zo {

// The main window's tool buttons, by the names of the skin's children.
enum class ToolButton : int {
    Lip,           // "lip"
    Sound,         // "sound"
    Preview,       // "preview"
    Camera,        // "camera"
    Eye,           // "eye"
    Exit,          // "exit"
    HotKey,        // "hotkey"
    Mana,          // "mana": the face manager
    Set,           // "set": the settings
    New,           // "new": the avatar picker
    MyFaces,       // "@1my": the face list shows the user's faces
    ShippedFaces,  // "@1avatar": the face list shows the shipped faces
    Help,          // "help"
    Face,          // "face": the face list's tab
};
inline constexpr int kToolButtonCount = 14;

// The skin child's name of a button.
std::string_view ToolButtonName(ToolButton button);
// The button with that skin name, or false.
bool ToolButtonByName(std::string_view name, ToolButton& button);

// WM_COMMAND ids of the tool buttons: kToolButtonCommandBase + the button's
// index. Chosen away from the tray menu's 40001-40004 and the control ids.
inline constexpr std::uint32_t kToolButtonCommandBase = 41000;
constexpr std::uint32_t ToolButtonCommand(ToolButton button) {
    return kToolButtonCommandBase + static_cast<std::uint32_t>(button);
}

// Tray menu commands (menu resource 104) and the tray's callback message.
inline constexpr std::uint32_t kCommandOpen = 40001;
inline constexpr std::uint32_t kCommandSettings = 40002;
inline constexpr std::uint32_t kCommandQuit = 40004;
inline constexpr std::uint32_t kTrayNotificationMessage = 32778;
inline constexpr int kTrayIconId = 104;

// Private messages of the main window.
inline constexpr std::uint32_t kChatMessageCompleteMessage = 1128;
inline constexpr std::uint32_t kAboutClosedMessage = 1129;
inline constexpr std::uint32_t kOpenFileMessage = 2025;
inline constexpr std::uint32_t kPreviewClosedMessage = 1130;

// Message box styles and the buttons they return.
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_YESNO = 0x4;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Tray balloon icon kinds.
inline constexpr int kBalloonWarning = 2;

// What the settings dialog shows and what the user chose in it.
struct SettingsChoice {
    std::vector<std::string> audioDevices;  // voice capture devices offered
    std::vector<std::string> videoDevices;  // live capture devices offered
    std::string audioDevice;                // chosen voice capture device
    std::string videoDevice;                // chosen live capture device
    bool callInAvatarMode = true;           // switch to the face when a call starts
    bool autoStart = false;                 // start with the desktop session
};

// What the hot-key page changes: the binding of a script to a key
// combination, kept in the user's "hotkey.ini" and registered at once.
class HotKeyEditor {
public:
    virtual ~HotKeyEditor() = default;
    // False, changing nothing, when another script holds the combination;
    // false too (the binding still stored) when another program holds it.
    virtual bool SetHotKey(const std::string& script, std::int32_t modifiers,
                           std::int32_t virtualKey) = 0;
    // The combination's text for the page ("Ctrl + Shift + X"); empty when unset.
    virtual std::string HotKeyText(const std::string& script) = 0;
};

// The modal dialogs the controller opens; EndDialog ends one that is open.
enum class ModalDialog : int { Settings, HotKeys, FaceManager, AvatarPicker };

class AppView {
public:
    virtual ~AppView() = default;

    // --- the main window -------------------------------------------------
    // Builds the main window's skin ("main.cnt" and the section "main" of
    // "main.ini" in the skin folder) for the controller window, sized to the
    // content and centred. False when the skin cannot be built.
    virtual bool CreateMainWindow(WindowHandle controller, const std::string& skinFolder) = 0;
    // The controller window's visibility changed (any ShowWindow on its
    // handle, also from another process): show, hide or minimise the drawn
    // window accordingly and bring it to the front when it became visible.
    virtual void MainWindowShown(bool visible, bool minimized) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // The window that the live camera's picture is shown in, or none.
    virtual WindowHandle PictureArea() = 0;
    // A busy cursor while the controller does something slow.
    virtual void SetWaitCursor(bool on) = 0;

    // --- tool buttons ----------------------------------------------------
    virtual void SetButtonEnabled(ToolButton button, bool enabled) = 0;
    virtual void SetButtonSelected(ToolButton button, bool selected) = 0;
    // The camera button's two images: the first (face) or the second (live).
    virtual void ShowCameraImage(int which) = 0;
    // Live-camera mode on or off: while on, the face area shows the live
    // camera's picture (what the virtual camera sends) instead of the face.
    virtual void ShowLivePicture(bool on) = 0;

    // --- the two lists ---------------------------------------------------
    // Points a list at a folder and filter ("*.vxs", "*.vxm") and refreshes
    // it. A chosen item comes back as message 2025 with its full path.
    virtual void SetEmotionList(const std::string& folder, const std::string& filter) = 0;
    virtual void SetFaceList(const std::string& folder, const std::string& filter) = 0;
    // Reads the face list's folder again (after faces were added or removed).
    virtual void RefreshFaceList() = 0;

    // --- message boxes ---------------------------------------------------
    // Shows the text with its style and returns the button pressed (IDOK,
    // IDYES, IDNO...). Runs the thread's messages while it waits.
    virtual int MessageBox(int stringId, const std::string& text, int style) = 0;

    // --- tray icon -------------------------------------------------------
    // Creates the icon (small icon 105, menu 104) whose notifications go to
    // the controller as kTrayNotificationMessage. False when there is no tray.
    virtual bool CreateTrayIcon(WindowHandle controller, const std::string& tooltip) = 0;
    virtual void ShowTrayIcon() = 0;
    virtual void SetTrayTooltip(const std::string& text) = 0;
    virtual void ShowTrayBalloon(const std::string& text, const std::string& title, int iconKind,
                                 int seconds) = 0;
    // A kTrayNotificationMessage that reached the controller.
    virtual void OnTrayNotification(WParam wParam, LParam lParam) = 0;
    virtual void DestroyTrayIcon() = 0;

    // --- preview window --------------------------------------------------
    // Opens the preview window (it shows the virtual camera "ZoRazAro"),
    // where "PreviewWndX" and "PreviewWndY" of the preferences say (centred
    // when they are missing), and stores its position there when it closes.
    // When the user closes it the view destroys it and tells the controller
    // with kPreviewClosedMessage.
    virtual void OpenPreview(WindowHandle controller, const PreferenceStore& preferences) = 0;
    virtual void ShowPreview() = 0;
    virtual void DestroyPreview() = 0;
    virtual bool PreviewExists() const = 0;

    // --- modal dialogs (each runs the thread's messages until it ends) ----
    // The settings; fills `choice` and returns 2 when the user confirmed,
    // else 1.
    virtual int RunSettings(SettingsChoice& choice) = 0;
    // The hot-key page over the script folder and the user's "hotkey.ini";
    // its changes go through `editor`.
    virtual int RunHotKeys(const std::string& scriptFolder, const std::string& hotKeyFile,
                           HotKeyEditor& editor) = 0;
    // A hot key pressed while the hot-key page is open (it defines keys).
    virtual void HotKeyPressedInDialog(WParam hotKeyId) = 0;
    // The face manager over the user's faces; it keeps the folder faces are
    // imported from as "ImportVXMDir" in the preferences. `changed` tells
    // whether it added, renamed or removed any. Returns IDOK or IDCANCEL.
    virtual int RunFaceManager(const std::string& folder, const std::string& filter,
                               const PreferenceStore& preferences, bool& changed) = 0;
    // The avatar picker over the face-authoring program's folders (its
    // template and custom data). A chosen face is brought into
    // `userFacesFolder` (converted and given an identity when it is an
    // export, else copied under its identity), the face list
    // switches to the user's faces (WM_COMMAND of "@1my") and is read again,
    // and the new face is opened by sending message 2025. A failure shows
    // message box 109 and leaves no half-made face behind. Returns IDOK when
    // a face was added, else IDCANCEL.
    virtual int RunAvatarPicker(const std::vector<std::string>& folders,
                                const std::string& userFacesFolder) = 0;
    virtual bool DialogOpen(ModalDialog dialog) const = 0;
    // Ends that dialog's modal run with the result, if it is open.
    virtual void EndDialog(ModalDialog dialog, int result) = 0;

    // --- other windows ---------------------------------------------------
    virtual bool AvatarBrowserOpen() const = 0;
    virtual void CloseAvatarBrowser() = 0;
    // The web banner in the skin's "^banner" area, when the skin has one.
    virtual void CreateBanner(const std::string& address) = 0;
    // The help (a file or address opened with the desktop's handler).
    virtual void OpenHelp(const std::string& path) = 0;

    // --- the display -----------------------------------------------------
    // The pointer's position on the desktop and the desktop's size; false
    // without a display (the mouse-tracking tick then does nothing).
    virtual bool CursorPosition(int& x, int& y) const = 0;
    virtual bool DesktopSize(int& width, int& height) const = 0;
};

}  // namespace zo
