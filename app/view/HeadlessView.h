#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/view/AppView.h"

namespace zo {

// The view without a display: it draws nothing and records what it would
// show, so that tests (and a headless run) can see what the controller did.
// Message boxes and dialogs answer at once with a configurable result. Every
// record is traced as it happens.
class HeadlessView final : public AppView {
public:
    struct MessageBoxCall {
        int stringId = 0;
        std::string text;
        int style = 0;
        int answer = 0;
    };
    struct Balloon {
        std::string text;
        std::string title;
        int iconKind = 0;
        int seconds = 0;
    };

    // Answers, configured before or while the controller runs. A yes/no box
    // without a configured answer answers IDNO (nothing is agreed to on the
    // user's behalf); any other box answers IDOK.
    void SetMessageBoxAnswer(int stringId, int answer) { answers_[stringId] = answer; }
    // "ID=ANSWER,ID=ANSWER" (for example "149=6,155=7"); false, with nothing
    // changed, when the text is not of that form.
    bool SetMessageBoxAnswers(const std::string& answers);
    void SetDialogResult(ModalDialog dialog, int result) { dialogResults_[Index(dialog)] = result; }
    // What the settings dialog does to the choice before it is confirmed.
    void SetSettingsEditor(std::function<void(SettingsChoice&)> editor) {
        settingsEditor_ = std::move(editor);
    }
    void SetFaceManagerChanged(bool changed) { faceManagerChanged_ = changed; }
    // A display with a pointer: position and desktop size.
    void SetDisplay(int cursorX, int cursorY, int width, int height);

    // What was shown.
    const std::vector<MessageBoxCall>& messageBoxes() const { return messageBoxes_; }
    const std::vector<Balloon>& balloons() const { return balloons_; }
    const std::string& trayTooltip() const { return trayTooltip_; }
    bool trayCreated() const { return trayCreated_; }
    int trayShown() const { return trayShown_; }
    bool buttonEnabled(ToolButton button) const { return enabled_[Index(button)]; }
    bool buttonSelected(ToolButton button) const { return selected_[Index(button)]; }
    int cameraImage() const { return cameraImage_; }
    bool livePicture() const { return livePicture_; }
    const std::string& emotionFolder() const { return emotionFolder_; }
    const std::string& faceFolder() const { return faceFolder_; }
    int faceListRefreshes() const { return faceListRefreshes_; }
    bool mainVisible() const { return mainVisible_; }
    const std::string& title() const { return title_; }
    int previewOpened() const { return previewOpened_; }
    // The dialogs run, in order.
    const std::vector<ModalDialog>& dialogsRun() const { return dialogsRun_; }
    const std::vector<WParam>& hotKeysForwarded() const { return hotKeysForwarded_; }
    const std::string& bannerAddress() const { return bannerAddress_; }
    const std::string& helpOpened() const { return helpOpened_; }
    // The folders the avatar picker was last run over, and the user faces
    // folder it was to add to.
    const std::vector<std::string>& pickerFolders() const { return pickerFolders_; }
    const std::string& pickerUserFaces() const { return pickerUserFaces_; }

    // The user closes the preview window.
    void ClosePreviewByUser();
    // Opens (as the face list does) or closes the avatar browser.
    void SetAvatarBrowserOpen(bool open) { avatarBrowserOpen_ = open; }

    // AppView
    bool CreateMainWindow(WindowHandle controller, const std::string& skinFolder) override;
    void MainWindowShown(bool visible, bool minimized) override;
    void SetTitle(const std::string& title) override;
    WindowHandle PictureArea() override { return {}; }
    void SetWaitCursor(bool) override {}
    void SetButtonEnabled(ToolButton button, bool enabled) override;
    void SetButtonSelected(ToolButton button, bool selected) override;
    void ShowCameraImage(int which) override { cameraImage_ = which; }
    void ShowLivePicture(bool on) override { livePicture_ = on; }
    void SetEmotionList(const std::string& folder, const std::string& filter) override;
    void SetFaceList(const std::string& folder, const std::string& filter) override;
    void RefreshFaceList() override { ++faceListRefreshes_; }
    int MessageBox(int stringId, const std::string& text, int style) override;
    bool CreateTrayIcon(WindowHandle controller, const std::string& tooltip) override;
    void ShowTrayIcon() override { ++trayShown_; }
    void SetTrayTooltip(const std::string& text) override { trayTooltip_ = text; }
    void ShowTrayBalloon(const std::string& text, const std::string& title, int iconKind,
                         int seconds) override;
    void OnTrayNotification(WParam, LParam) override {}
    void DestroyTrayIcon() override { trayCreated_ = false; }
    void OpenPreview(WindowHandle controller, const PreferenceStore& preferences) override;
    void ShowPreview() override {}
    void DestroyPreview() override { previewExists_ = false; }
    bool PreviewExists() const override { return previewExists_; }
    int RunSettings(SettingsChoice& choice) override;
    int RunHotKeys(const std::string& scriptFolder, const std::string& hotKeyFile,
                   HotKeyEditor& editor) override;
    void HotKeyPressedInDialog(WParam hotKeyId) override { hotKeysForwarded_.push_back(hotKeyId); }
    int RunFaceManager(const std::string& folder, const std::string& filter,
                       const PreferenceStore& preferences, bool& changed) override;
    int RunAvatarPicker(const std::vector<std::string>& folders,
                        const std::string& userFacesFolder) override;
    bool DialogOpen(ModalDialog dialog) const override { return open_[Index(dialog)]; }
    void EndDialog(ModalDialog dialog, int result) override;
    bool AvatarBrowserOpen() const override { return avatarBrowserOpen_; }
    void CloseAvatarBrowser() override { avatarBrowserOpen_ = false; }
    void CreateBanner(const std::string& address) override { bannerAddress_ = address; }
    void OpenHelp(const std::string& path) override { helpOpened_ = path; }
    bool CursorPosition(int& x, int& y) const override;
    bool DesktopSize(int& width, int& height) const override;

    // Marks a dialog open, as a dialog that is running would be (for tests
    // of what the controller does while one is open).
    void SetDialogOpen(ModalDialog dialog, bool open) { open_[Index(dialog)] = open; }

private:
    static std::size_t Index(ToolButton button) { return static_cast<std::size_t>(button); }
    static std::size_t Index(ModalDialog dialog) { return static_cast<std::size_t>(dialog); }
    int RunDialog(ModalDialog dialog);

    WindowHandle controller_;
    std::map<int, int> answers_;
    std::vector<MessageBoxCall> messageBoxes_;
    std::vector<Balloon> balloons_;
    std::string trayTooltip_;
    bool trayCreated_ = false;
    int trayShown_ = 0;
    std::array<bool, kToolButtonCount> enabled_{};
    std::array<bool, kToolButtonCount> selected_{};
    int cameraImage_ = 0;
    bool livePicture_ = false;
    std::string emotionFolder_;
    std::string faceFolder_;
    int faceListRefreshes_ = 0;
    bool mainVisible_ = false;
    std::string title_;
    bool previewExists_ = false;
    int previewOpened_ = 0;
    std::array<int, 4> dialogResults_{1, 1, IDCANCEL, IDCANCEL};
    std::array<bool, 4> open_{};
    std::vector<ModalDialog> dialogsRun_;
    std::function<void(SettingsChoice&)> settingsEditor_;
    bool faceManagerChanged_ = false;
    std::vector<WParam> hotKeysForwarded_;
    bool avatarBrowserOpen_ = false;
    std::string bannerAddress_;
    std::string helpOpened_;
    std::vector<std::string> pickerFolders_;
    std::string pickerUserFaces_;
    bool hasDisplay_ = false;
    int cursorX_ = 0;
    int cursorY_ = 0;
    int desktopWidth_ = 0;
    int desktopHeight_ = 0;
};

}  // namespace zo
