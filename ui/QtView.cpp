/*
 * Implements the application's view operations on skinned Qt windows: the main window with its
 * face picture, two file lists and a banner, the tray icon, a preview window and several modal
 * dialogs. Control flows to the controller window as messages: clicks become WM_COMMAND with a
 * tool button's command, list choices go through SendOpenFileMessage. The face area draws from the
 * face source, or from a live camera reading the virtual camera while liveCamera_ exists. Modal
 * dialogs live on the stack of their Run method; raw pointers to them are set only while Run
 * executes, so DialogOpen and EndDialog can reach them.
 */
#include "ui/QtView.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include "app/view/OpenFileMessage.h"
#include "components/browser/CZoFMWnd.h"
#include "components/skin/SkinMessageBox.h"
#include "components/skin/SkinWindow.h"
#include "picture/ImageContext.h"
#include "platform/resource/ResourceModules.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"
#include "ui/AvatarImport.h"
#include "ui/BannerView.h"
#include "ui/FaceManagerWindow.h"
#include "ui/FacePictureView.h"
#include "ui/HotKeyWindow.h"
#include "ui/MainWindowLists.h"
#include "ui/PreviewCamera.h"
#include "ui/PreviewWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/TrayIcon.h"

namespace zo {

namespace {

constexpr unsigned kTrayMenuId = 104;
constexpr unsigned kTrayIconResourceId = 105;
// The virtual camera's device name; the preview and the live face area both open it by this exact
// name.
constexpr const char* kVirtualCameraName = "ZoRazAro";
// Preference keys for the preview's last position, written as integers and read back as text.
constexpr const char* kPreviewX = "PreviewWndX";
constexpr const char* kPreviewY = "PreviewWndY";
constexpr int kAvatarFailedStringId = 109;

// On success the skin area takes the list; otherwise the list is deleted and null returned, so
// callers must check for null.
CZoFMWnd* MakeList(SkinWindow& window, const std::string& area, const CZoFMInfo& info, bool sorted,
                   WindowHandle controller) {
    auto* list = new CZoFMWnd;
    list->SetMessageWindow(controller);
    // The controller follows only paths handed over by its own sender.
    list->SetSender(
        [](WindowHandle to, const std::string& path) { SendOpenFileMessage(to, path); });
    list->SetInfo(info);
    list->SetLabelDisplayMode(info.labelDisplayMode);
    if (sorted) {
        list->Sort(CZoFMInfo::kSortByName, 0);
    }
    if (!window.SetAreaContent(area, list)) {
        Trace("view: the skin has no area \"" + area + "\" for a list");
        delete list;
        return nullptr;
    }
    return list;
}

}  // namespace

// Accepts only 24-bit BGR pictures whose stride covers width × 3 bytes; e.g. width 100 needs a
// stride of at least 300. The copy makes the image independent of the player's buffer.
bool PictureToImage(const ImageContext& picture, QImage& image) {
    if (picture.pixels == nullptr || picture.format != kFormatBgr24 || picture.width <= 0 ||
        picture.height <= 0 || picture.stride < picture.width * 3) {
        return false;
    }
    image =
        QImage(picture.pixels, picture.width, picture.height, picture.stride, QImage::Format_BGR888)
            .copy();
    return !image.isNull();
}

QtView::QtView() = default;

QtView::~QtView() {
    // The preview and the lists first: they send to windows that outlive them
    // only until here.
    DestroyPreview();
    // Turning live mode off hands the face source back and stops the live camera.
    ShowLivePicture(false);
    DestroyTrayIcon();
    // Pops the override cursor if a SetWaitCursor(true) is still outstanding.
    if (waitCursors_ > 0) {
        QApplication::restoreOverrideCursor();
    }
}

// Stored even in live mode; ShowLivePicture(false) installs it when live mode ends.
void QtView::SetFaceSource(FaceSource source) {
    faceSource_ = std::move(source);
    if (face_ != nullptr && !liveCamera_) {
        face_->SetSource(faceSource_);
    }
}

bool QtView::CreateMainWindow(WindowHandle controller, const std::string& skinFolder) {
    controller_ = controller;
    skinFolder_ = skinFolder;
    // Every skin path is built by appending a file name, so the folder must end in '/'.
    if (!skinFolder_.empty() && skinFolder_.back() != '/') {
        skinFolder_ += '/';
    }
    main_ =
        SkinWindow::Create(skinFolder_ + "main.cnt", skinFolder_ + "main.ini", "main", controller);
    if (!main_) {
        Trace("view: the main window's skin cannot be read in " + skinFolder_);
        return false;
    }
    main_->SetClickHandler([this](const std::string& name) { Clicked(name); });
    auto* face = new FacePictureView;
    // Without a player area the view is deleted and face_ stays null, which also keeps live mode
    // from starting.
    if (main_->SetAreaContent("^player", face)) {
        face_ = face;
        face_->SetSource(faceSource_);
    } else {
        delete face;
    }
    // Either list may be null when the skin lacks its area; each later list call checks.
    emotions_ = MakeList(*main_, "^emotion", EmotionListInfo(), false, controller);
    faces_ = MakeList(*main_, "^face", FaceListInfo(), kFaceListSorted, controller);
    auto* banner = new BannerView;
    if (main_->SetAreaContent("^banner", banner)) {
        banner_ = banner;
    } else {
        delete banner;
    }
    main_->CenterOn(nullptr);
    return true;
}

// Maps a skinned child's name to a tool button and sends its command synchronously; any other name
// is only traced.
void QtView::Clicked(const std::string& name) {
    ToolButton button{};
    if (!ToolButtonByName(name, button)) {
        Trace("view: a click on \"" + name + "\", which is no tool button");
        return;
    }
    SendMessage(controller_, WM_COMMAND, ToolButtonCommand(button), 0);
}

void QtView::MainWindowShown(bool visible, bool minimized) {
    if (!main_) {
        return;
    }
    if (!visible) {
        main_->hide();
    } else if (minimized) {
        main_->showMinimized();
    } else {
        main_->showNormal();
        main_->raise();
        main_->activateWindow();
    }
}

void QtView::SetTitle(const std::string& title) {
    if (main_) {
        main_->setWindowTitle(QString::fromStdString(title));
        main_->SetText("#title", title);
    }
}

// Counts outstanding requests so that an off without a matching on is ignored; each on pushes an
// override cursor and each accepted off pops one.
void QtView::SetWaitCursor(bool on) {
    if (on) {
        ++waitCursors_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waitCursors_ > 0) {
        --waitCursors_;
        QApplication::restoreOverrideCursor();
    }
}

void QtView::SetButtonEnabled(ToolButton button, bool enabled) {
    if (main_) {
        main_->SetEnabled(std::string(ToolButtonName(button)), enabled);
    }
}

void QtView::SetButtonSelected(ToolButton button, bool selected) {
    if (main_) {
        main_->SetSelected(std::string(ToolButtonName(button)), selected);
    }
}

void QtView::ShowCameraImage(int /*which*/) {
    // The skinned toggle has one picture per state, so its selected look
    // already is the second image; that look follows SetButtonSelected
    // alone. At log-in without a camera the controller switches the button
    // off, asks for the second image and disables it: the button must then
    // look off, not selected and greyed.
}

// Off restores the face source only if live mode was on, then drops the camera, whose destructor
// stops its graph.
void QtView::ShowLivePicture(bool on) {
    // The live camera's frames go to the virtual camera (the controller
    // pushes them there), so the face area reads them back as any client
    // would.
    if (!on) {
        if (liveCamera_ && face_ != nullptr) {
            face_->SetSource(faceSource_);
        }
        liveCamera_.reset();
        return;
    }
    // Without a face area there is nothing to show, and a running camera needs no restart; a
    // camera that failed to start is retried by the next call.
    if (face_ == nullptr || (liveCamera_ && liveCamera_->IsRunning())) {
        return;
    }
    if (!liveCamera_) {
        liveCamera_ = std::make_unique<PreviewCamera>();
    }
    // The camera's pictures replace the face at once: the face's last picture
    // never stands for the camera, and without the virtual camera the area
    // stays dark.
    face_->SetPicture(QImage());
    // On failure the source below is still installed; it then returns false on every call, so the
    // area stays dark.
    if (!liveCamera_->Start(kVirtualCameraName)) {
        Trace("view: the face area cannot open the camera \"" + std::string(kVirtualCameraName) +
              "\"; it stays dark");
    }
    PreviewCamera* camera = liveCamera_.get();
    // The lambda holds a raw pointer; turning live mode off replaces this source before resetting
    // liveCamera_, so it never reads a destroyed camera.
    face_->SetSource([camera](QImage& picture) { return camera->LatestPicture(picture); });
}

void QtView::SetEmotionList(const std::string& folder, const std::string& filter) {
    Trace("view: emotion list " + folder + "/" + filter);
    if (emotions_ != nullptr) {
        emotions_->SetFilter(filter);
        emotions_->SetFolder(folder);
    }
}

void QtView::SetFaceList(const std::string& folder, const std::string& filter) {
    Trace("view: face list " + folder + "/" + filter);
    if (faces_ != nullptr) {
        faces_->SetFilter(filter);
        faces_->SetFolder(folder);
    }
}

void QtView::RefreshFaceList() {
    if (faces_ != nullptr) {
        faces_->Refresh(0);
    }
}

// The box is parented to the main window only while that is visible; stringId is only traced.
int QtView::MessageBox(int stringId, const std::string& text, int style) {
    Trace("view: message box " + std::to_string(stringId));
    QWidget* over = main_ && main_->isVisible() ? main_.get() : nullptr;
    return SkinMessageBox(over, skinFolder_ + "message.cnt", text, static_cast<unsigned>(style));
}

bool QtView::CreateTrayIcon(WindowHandle controller, const std::string& tooltip) {
    std::vector<TrayMenuItem> menu;
    for (const auto& item : LoadResMenu(kTrayMenuId)) {
        menu.push_back({item.text, item.command});
    }
    // When the resource menu yields no items, a fixed menu of Open, Settings and Quit is used,
    // with an empty item before Quit.
    if (menu.empty()) {
        // Without the resource module the menu still offers its three commands.
        menu = {{"Open", kCommandOpen}, {"Settings", kCommandSettings}, {}, {"Quit", kCommandQuit}};
    }
    QIcon icon;
    const std::vector<unsigned char> png = LoadResIcon(kTrayIconResourceId);
    QPixmap pixmap;
    // A missing or non-PNG icon resource leaves the icon empty; the tray is still created.
    if (!png.empty() && pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG")) {
        icon = QIcon(pixmap);
    }
    tray_ = std::make_unique<TrayIcon>();
    // Success only when Create returns exactly 1; tray_ is kept even when it fails.
    return tray_->Create(controller, kTrayNotificationMessage, tooltip, icon, kTrayIconId,
                         std::move(menu)) == 1;
}

void QtView::ShowTrayIcon() {
    if (tray_) {
        tray_->ShowIcon();
    }
}

void QtView::SetTrayTooltip(const std::string& text) {
    if (tray_) {
        tray_->SetTooltip(text);
    }
}

void QtView::ShowTrayBalloon(const std::string& text, const std::string& title, int iconKind,
                             int seconds) {
    if (tray_) {
        tray_->ShowBalloon(text, title, iconKind, seconds);
    }
}

void QtView::OnTrayNotification(WParam wParam, LParam lParam) {
    if (tray_) {
        tray_->OnNotification(wParam, lParam);
    }
}

void QtView::DestroyTrayIcon() {
    if (tray_) {
        tray_->Destroy();
        // tray_ becomes null, so every later tray call does nothing.
        tray_.reset();
    }
}

void QtView::OpenPreview(WindowHandle controller, const PreferenceStore& preferences) {
    // Replaces any existing preview, saving its place first.
    DestroyPreview();
    previewCamera_ = std::make_unique<PreviewCamera>();
    // The camera is kept even when it fails to start, so the window still opens and stays empty.
    if (!previewCamera_->Start(kVirtualCameraName)) {
        Trace("view: the preview cannot open the camera \"" + std::string(kVirtualCameraName) +
              "\"; it stays empty");
    }
    PreviewPlacement placement;
    // Gives a place only when both coordinates are stored and each parses fully as a decimal
    // number; e.g. "120" and "80" give (120, 80), while "120px" gives none and the window is
    // centred.
    placement.load = [&preferences]() -> std::optional<QPoint> {
        const std::string x = preferences.ReadText(kPreviewX, "");
        const std::string y = preferences.ReadText(kPreviewY, "");
        if (x.empty() || y.empty()) {
            return std::nullopt;
        }
        char* endX = nullptr;
        char* endY = nullptr;
        const long left = std::strtol(x.c_str(), &endX, 10);
        const long top = std::strtol(y.c_str(), &endY, 10);
        if (*endX != '\0' || *endY != '\0') {
            return std::nullopt;
        }
        return QPoint(static_cast<int>(left), static_cast<int>(top));
    };
    // The preferences outlive the preview: the controller owns both and
    // destroys the preview first.
    placement.save = [&preferences](QPoint at) {
        preferences.WriteInt(kPreviewX, at.x());
        preferences.WriteInt(kPreviewY, at.y());
    };
    // The source reads the camera through a raw pointer; DestroyPreview closes the window, which
    // detaches the source, before resetting the camera.
    PreviewCamera* camera = previewCamera_.get();
    preview_ = PreviewWindow::Open(
        skinFolder_, main_.get(), controller, kPreviewClosedMessage, std::move(placement),
        [camera](QImage& picture) { return camera->LatestPicture(picture); });
    // Without a window nothing reads the camera, so it is dropped.
    if (!preview_) {
        Trace("view: the preview's skin cannot be read");
        previewCamera_.reset();
    }
}

void QtView::ShowPreview() {
    if (preview_) {
        preview_->Show();
    }
}

void QtView::DestroyPreview() {
    if (preview_) {
        // Close runs before the reset so the place is saved; the message it posts arrives after
        // the window is already gone.
        preview_->Close();
        preview_.reset();
    }
    previewCamera_.reset();
}

int QtView::RunSettings(SettingsChoice& choice) {
    // The window lives on this stack frame; settings_ points at it only while Run executes, so
    // EndDialog can end it meanwhile.
    SettingsWindow window(skinFolder_, main_.get(), SettingsWindow::DefaultSystem());
    settings_ = &window;
    const int result = window.Run(choice);
    settings_ = nullptr;
    return result;
}

int QtView::RunHotKeys(const std::string& scriptFolder, const std::string&, HotKeyEditor& editor) {
    // The editor keeps "hotkey.ini"; the window only shows and changes it.
    HotKeyWindow window(skinFolder_, main_.get(), scriptFolder, editor);
    // The hot-key file argument is unused; hotKeys_ is set only for the duration of Run.
    hotKeys_ = &window;
    const int result = window.Run();
    hotKeys_ = nullptr;
    return result;
}

void QtView::HotKeyPressedInDialog(WParam) {
    // A hot key pressed while no hot-key window runs is ignored.
    if (hotKeys_ != nullptr) {
        hotKeys_->BoundKeysPressed();
    }
}

bool QtView::DialogOpen(ModalDialog dialog) const {
    // Each dialog counts as open only while its Run method holds a pointer to it.
    return (dialog == ModalDialog::Settings && settings_ != nullptr) ||
           (dialog == ModalDialog::HotKeys && hotKeys_ != nullptr) ||
           (dialog == ModalDialog::FaceManager && faceManager_ != nullptr) ||
           (dialog == ModalDialog::AvatarPicker && avatarPicker_ != nullptr);
}

// Ending a dialog that is not running does nothing.
void QtView::EndDialog(ModalDialog dialog, int result) {
    if (dialog == ModalDialog::Settings && settings_ != nullptr) {
        settings_->End(result);
    } else if (dialog == ModalDialog::HotKeys && hotKeys_ != nullptr) {
        hotKeys_->End(result);
    } else if (dialog == ModalDialog::FaceManager && faceManager_ != nullptr) {
        faceManager_->End(result);
    } else if (dialog == ModalDialog::AvatarPicker && avatarPicker_ != nullptr) {
        avatarPicker_->End(result);
    }
}

int QtView::RunFaceManager(const std::string& folder, const std::string& filter,
                           const PreferenceStore& preferences, bool& changed) {
    FaceManagerWindow window(skinFolder_, main_.get(), FaceManagerWindow::Mode::Manager, {folder},
                             filter, &preferences);
    faceManager_ = &window;
    const int result = window.Run();
    faceManager_ = nullptr;
    // Read after the pointer is cleared but while the window object still exists.
    changed = window.changed();
    Trace(std::string("view: the face manager closed, ") +
          (changed ? "faces changed" : "nothing changed"));
    return result;
}

int QtView::RunAvatarPicker(const std::vector<std::string>& folders,
                            const std::string& userFacesFolder) {
    std::string chosen;
    {
        FaceManagerWindow window(skinFolder_, main_.get(), FaceManagerWindow::Mode::Picker, folders,
                                 "*.vxm");
        avatarPicker_ = &window;
        const int result = window.Run();
        avatarPicker_ = nullptr;
        // Cancel, and OK without a chosen file, both end with IDCANCEL before anything is
        // imported.
        if (result != IDOK || window.chosen().empty()) {
            Trace("view: the avatar picker was cancelled");
            return IDCANCEL;
        }
        chosen = window.chosen();
    }  // the picker window is gone before the face is brought in
    Trace("view: the avatar picker chose " + chosen);
    // The face list shows the user's faces, where the new face appears.
    SendMessage(controller_, WM_COMMAND, ToolButtonCommand(ToolButton::MyFaces), 0);
    const AvatarImportResult imported = ImportAvatarServing(chosen, userFacesFolder, main_.get());
    // On failure the resource string is shown as a warning; the switch to the user's faces already
    // sent stays in effect.
    if (!imported.ok) {
        char text[1024];
        LoadResString(kAvatarFailedStringId, text, sizeof text);
        MessageBox(kAvatarFailedStringId, text, MB_OK | MB_ICONWARNING);
        return IDCANCEL;
    }
    // Refresh, then sort, so the new face takes its place by name.
    if (faces_ != nullptr) {
        faces_->Refresh(2);
        faces_->Sort(CZoFMInfo::kSortByName, 0);
    }
    Trace("view: the avatar picker added " + imported.facePath);
    // Opens the new face as if it had been chosen in the list.
    SendOpenFileMessage(controller_, imported.facePath);
    return IDOK;
}

void QtView::CreateBanner(const std::string& address) {
    if (banner_ == nullptr) {
        Trace("view: banner " + address + " (the skin has no banner area)");
        return;
    }
    banner_->ShowAddress(address);
}

void QtView::OpenHelp(const std::string& path) {
    // fromUserInput accepts both a local file path and a web address.
    if (!QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(path)))) {
        Trace("view: the help " + path + " cannot be opened");
    }
}

bool QtView::CursorPosition(int& x, int& y) const {
    // Fails only without a primary screen; QCursor::pos gives global desktop coordinates.
    if (QGuiApplication::primaryScreen() == nullptr) {
        return false;
    }
    const QPoint at = QCursor::pos();
    x = at.x();
    y = at.y();
    return true;
}

bool QtView::DesktopSize(int& width, int& height) const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return false;
    }
    // virtualGeometry spans every screen of the virtual desktop; e.g. two 1920 × 1080 screens side
    // by side give 3840 × 1080.
    const QRect desktop = screen->virtualGeometry();
    width = desktop.width();
    height = desktop.height();
    return true;
}

}  // namespace zo
