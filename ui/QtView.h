#pragma once

// The application's view on real windows: the skinned main window with its
// face area and its two browser lists, skinned message boxes, the tray icon
// and the preview window, all on Qt (see app/view/AppView.h for what each
// operation means).
//
// Clicks of the main window's children reach the controller as WM_COMMAND
// with the tool button's command; chosen list items as message 2025; tray
// events as kTrayNotificationMessage, handed back through OnTrayNotification.
//
// Threads: the user-interface thread, which owns the QApplication, the
// controller window and a QueueEventLoop joining the two loops.

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "app/view/AppView.h"

namespace zo {

class BannerView;
class CZoFMWnd;
class FaceManagerWindow;
class FacePictureView;
class PreviewCamera;
class PreviewWindow;
class HotKeyWindow;
class SettingsWindow;
class SkinWindow;
class TrayIcon;

class QtView final : public AppView {
public:
    // Fills the picture with the face's newest picture; false when there is
    // none newer.
    using FaceSource = std::function<bool(QImage&)>;

    QtView();
    ~QtView() override;
    QtView(const QtView&) = delete;
    QtView& operator=(const QtView&) = delete;

    // Where the face area takes its pictures from; null stops it (before
    // whatever the source reads goes away).
    void SetFaceSource(FaceSource source);

    // The main window, once made (for tests and screenshots).
    SkinWindow* mainWindow() const { return main_.get(); }
    CZoFMWnd* emotionList() const { return emotions_; }
    CZoFMWnd* faceList() const { return faces_; }
    TrayIcon* trayIcon() const { return tray_.get(); }
    PreviewWindow* previewWindow() const { return preview_.get(); }
    BannerView* banner() const { return banner_; }
    FacePictureView* facePicture() const { return face_; }

    // AppView
    bool CreateMainWindow(WindowHandle controller, const std::string& skinFolder) override;
    void MainWindowShown(bool visible, bool minimized) override;
    void SetTitle(const std::string& title) override;
    WindowHandle PictureArea() override { return {}; }
    void SetWaitCursor(bool on) override;
    void SetButtonEnabled(ToolButton button, bool enabled) override;
    void SetButtonSelected(ToolButton button, bool selected) override;
    void ShowCameraImage(int which) override;
    void ShowLivePicture(bool on) override;
    void SetEmotionList(const std::string& folder, const std::string& filter) override;
    void SetFaceList(const std::string& folder, const std::string& filter) override;
    void RefreshFaceList() override;
    int MessageBox(int stringId, const std::string& text, int style) override;
    bool CreateTrayIcon(WindowHandle controller, const std::string& tooltip) override;
    void ShowTrayIcon() override;
    void SetTrayTooltip(const std::string& text) override;
    void ShowTrayBalloon(const std::string& text, const std::string& title, int iconKind,
                         int seconds) override;
    void OnTrayNotification(WParam wParam, LParam lParam) override;
    void DestroyTrayIcon() override;
    void OpenPreview(WindowHandle controller, const PreferenceStore& preferences) override;
    void ShowPreview() override;
    void DestroyPreview() override;
    bool PreviewExists() const override { return preview_ != nullptr; }
    int RunSettings(SettingsChoice& choice) override;
    int RunHotKeys(const std::string& scriptFolder, const std::string& hotKeyFile,
                   HotKeyEditor& editor) override;
    void HotKeyPressedInDialog(WParam hotKeyId) override;
    int RunFaceManager(const std::string& folder, const std::string& filter,
                       const PreferenceStore& preferences, bool& changed) override;
    int RunAvatarPicker(const std::vector<std::string>& folders,
                        const std::string& userFacesFolder) override;
    bool DialogOpen(ModalDialog dialog) const override;
    void EndDialog(ModalDialog dialog, int result) override;
    bool AvatarBrowserOpen() const override { return false; }
    void CloseAvatarBrowser() override {}
    void CreateBanner(const std::string& address) override;
    void OpenHelp(const std::string& path) override;
    bool CursorPosition(int& x, int& y) const override;
    bool DesktopSize(int& width, int& height) const override;

private:
    void Clicked(const std::string& name);

    WindowHandle controller_;
    std::string skinFolder_;  // ends with "/"
    std::unique_ptr<SkinWindow> main_;
    FacePictureView* face_ = nullptr;  // owned by the main window's area
    CZoFMWnd* emotions_ = nullptr;     // owned by the main window's area
    CZoFMWnd* faces_ = nullptr;        // owned by the main window's area
    BannerView* banner_ = nullptr;     // owned by the main window's area
    FaceSource faceSource_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<PreviewCamera> previewCamera_;
    std::unique_ptr<PreviewCamera> liveCamera_;  // while live-camera mode is on
    std::unique_ptr<PreviewWindow> preview_;
    SettingsWindow* settings_ = nullptr;         // while the settings run
    HotKeyWindow* hotKeys_ = nullptr;            // while the hot keys run
    FaceManagerWindow* faceManager_ = nullptr;   // while the face manager runs
    FaceManagerWindow* avatarPicker_ = nullptr;  // while the avatar picker runs
    int waitCursors_ = 0;
};

// Copies a picture of the face player (format 1, rows top first) into a
// QImage; false when the picture is empty or of another format.
struct ImageContext;
bool PictureToImage(const ImageContext& picture, QImage& image);

}  // namespace zo
