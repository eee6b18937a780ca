/*
 * Builds the face manager and the face picker on a skin window: the constructor reads the skin,
 * puts a thumbnail list and, in Manager mode, a name field into the skin's areas, and routes
 * button names from the skin to Clicked. Selection changes flow through CurrentChanged, which
 * keeps namedPath_ and storedName_ in step with the list and stores a typed name before the user
 * moves on. Import, Rename and DeleteCurrent change files on disk, set changed_, then Refresh the
 * list onto the affected face and report in "#status". ImportAvatarServing runs an import on a
 * worker thread while a local event loop keeps this thread serving events.
 */
#include "ui/FaceManagerWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/PackageJobs.h"
#include "app/settings/PreferenceStore.h"
#include "app/view/AppView.h"
#include "components/browser/CZoFMWnd.h"
#include "components/skin/SkinMessageBox.h"
#include "components/skin/SkinStyle.h"
#include "components/skin/SkinWindow.h"
#include "platform/resource/ResourceModules.h"
#include "platform/trace/Trace.h"
#include "ui/AvatarImport.h"
#include "ui/PackageThumbnailLoader.h"

namespace zo {

namespace {

namespace fs = std::filesystem;

// A face's name is stored as a text entry; longer names help nobody.
constexpr int kMaxNameLength = 64;
// Resource string looked up for the import failure message; ResourceText falls back to built-in
// text when it is absent.
constexpr int kImportFailedStringId = 109;

// Tab button names; ShowFolder selects the one whose position equals the folder index, so only
// folders 0 and 1 have a tab.
const char* const kTabs[] = {"@1template", "@1custom"};

// The name field: Escape while editing puts the stored name back (and only
// then closes the window, as everywhere else).
class NameEdit : public QLineEdit {
public:
    // `stored` is kept by reference, so Escape restores whatever name is stored at the moment of
    // the key press, not the one at construction; the referred string must outlive the edit.
    explicit NameEdit(const QString& stored) : stored_(stored) {
        const SkinPalette& palette = DefaultPalette();
        setStyleSheet(QString("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                              " border-radius: 6px; padding: 2px 8px; }"
                              "QLineEdit:focus { border: 2px solid %4; padding: 1px 7px; }"
                              "QLineEdit:disabled { background: %5; color: %6; }")
                          .arg(palette.chip.name(), palette.ink.name(), palette.chipBorder.name(),
                               palette.accent.name(), palette.chipDisabled.name(),
                               palette.inkDisabled.name()));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && text() != stored_) {
            setText(stored_);
            // Accepting the event keeps it from reaching the window, so the first Escape only
            // undoes the typing.
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    const QString& stored_;
};

// Enter or Return on the picker's list stands for "ok".
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> enter)
        : QObject(parent), enter_(std::move(enter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Both the main Return key and the keypad Enter count; returning true keeps the list
            // from also handling the key.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                enter_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> enter_;
};

// The list as the face manager shows it: large thumbnails with the faces'
// names beneath, sorted by file name, so a face keeps its place when it is
// renamed.
CZoFMInfo ManagerListInfo() {
    CZoFMInfo info;
    info.backgroundColors = {QColor(0xF4, 0xF6, 0xFA), QColor(0x2F, 0x6F, 0xD6)};
    info.displayMode = 0;
    info.iconSizes = {QSize(48, 48), QSize(64, 64), QSize(72, 72)};
    info.iconSpacing = {QSize(8, 8), QSize(16, 8), QSize(30, 8)};
    info.labelDisplayMode = 1;
    info.multipleSelection = false;
    info.hotKeys = false;
    info.dataLoader = std::make_shared<PackageThumbnailLoader>();
    return info;
}

std::string ResourceText(int id, const char* fallback) {
    char buffer[1024];
    // The resource text is used only when the load reports 1 and the text is non-empty; any other
    // outcome gives `fallback`.
    if (LoadResString(static_cast<unsigned>(id), buffer, sizeof buffer) == 1 && buffer[0] != 0) {
        return buffer;
    }
    return fallback;
}

// True when `folder` holds at least one file matching the wildcard `filter`, such as "*.vxm"; a
// missing folder lists no entries and so gives false.
bool HasFaces(const std::string& folder, const std::string& filter) {
    QDir dir(QString::fromStdString(folder));
    return !dir.entryList({QString::fromStdString(filter)}, QDir::Files).isEmpty();
}

}  // namespace

AvatarImportResult ImportAvatarServing(const std::string& chosen,
                                       const std::string& userFacesFolder, QWidget* busy) {
    // The widget may be destroyed while events are served; the guard then turns null and
    // re-enabling is skipped.
    QPointer<QWidget> guarded(busy);
    // Only a widget that was enabled beforehand is enabled again, so one already disabled stays
    // disabled.
    const bool wasEnabled = busy != nullptr && busy->isEnabled();
    if (busy != nullptr) {
        busy->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AvatarImportResult result;
    QEventLoop wait;
    std::atomic<bool> done{false};
    // `result`, `done` and `wait` are shared by reference; `result` is read only after join, which
    // orders the worker's write before the read.
    std::thread worker([&] {
        result = ImportAvatar(chosen, userFacesFolder);
        done = true;
        // Queued: it runs inside wait.exec() even when the work ends first.
        QMetaObject::invokeMethod(
            &wait, [&wait] { wait.quit(); }, Qt::QueuedConnection);
    });
    // The loop only ends through the queued quit: nothing else knows it.
    while (!done) {
        wait.exec();
    }
    // Joining before returning waits for the worker's last step, posting the quit, to finish.
    worker.join();
    QApplication::restoreOverrideCursor();
    if (guarded != nullptr && wasEnabled) {
        guarded->setEnabled(true);
    }
    return result;
}

// modal_ starts from IDOK in Manager mode and IDCANCEL in Picker mode, the same results Clicked
// passes to End for the closing buttons.
FaceManagerWindow::FaceManagerWindow(const std::string& skinFolder, QWidget* parent, Mode mode,
                                     std::vector<std::string> folders, const std::string& filter,
                                     const PreferenceStore* preferences)
    : mode_(mode),
      skinFolder_(skinFolder),
      folders_(std::move(folders)),
      filter_(filter),
      preferences_(preferences),
      modal_(mode == Mode::Manager ? IDOK : IDCANCEL) {
    // Skin file names are appended directly, so a folder "skins" becomes "skins/"; an empty folder
    // stays empty and the names are then relative.
    if (!skinFolder_.empty() && skinFolder_.back() != '/') {
        skinFolder_ += '/';
    }
    // Manager and Picker read different sections of the same layout files.
    const char* section = mode_ == Mode::Manager ? "manager" : "picker";
    window_ = SkinWindow::Create(skinFolder_ + "facemgr.cnt", skinFolder_ + "facemgr.ini", section,
                                 {}, parent);
    // Without a skin the object stays inert: window_ and list_ stay null and Run answers IDCANCEL.
    if (!window_) {
        Trace("face manager: the skin cannot be read in " + skinFolder_);
        return;
    }
    if (mode_ == Mode::Picker) {
        window_->setWindowTitle("New face");
        window_->SetText("#title", "New face");
    }
    auto* list = new CZoFMWnd;
    list->SetInfo(ManagerListInfo());
    list->SetLabelDisplayMode(1);
    list->SetFilter(filter_);
    list->Sort(CZoFMInfo::kSortByName, 0);
    list->SetMultipleSelection(false);
    // Without a "^list" area the list would belong to nothing, so it is deleted and window_ reset,
    // which makes window() null and Run answer IDCANCEL.
    if (!window_->SetAreaContent("^list", list)) {
        Trace("face manager: the skin has no area \"^list\"");
        delete list;
        window_.reset();
        return;
    }
    list_ = list;
    // Both connections use list_ as their context, so they end when the skin's area destroys the
    // list.
    QObject::connect(list_, &QListWidget::currentItemChanged, list_,
                     [this](QListWidgetItem*, QListWidgetItem*) { CurrentChanged(); });
    // A label arriving from the loading thread may name the current face.
    QObject::connect(list_->model(), &QAbstractItemModel::dataChanged, list_,
                     [this] { CurrentChanged(); });
    if (mode_ == Mode::Manager) {
        // Bound to storedName_, which CurrentChanged and Rename keep as the stored name of
        // namedPath_.
        auto* name = new NameEdit(storedName_);
        name->setMaxLength(kMaxNameLength);
        name->setPlaceholderText("Pick a face first");
        name->setToolTip("The face's name; press Enter to keep it");
        name->setEnabled(false);
        // A skin without "^name" leaves name_ null; renaming then only reports in "#status".
        if (window_->SetAreaContent("^name", name)) {
            name_ = name;
            QObject::connect(name_, &QLineEdit::returnPressed, name_,
                             [this] { Rename(name_->text().toStdString()); });
        } else {
            delete name;
        }
        // The manager shows only the first folder; with no folders given the list gets an empty
        // folder.
        list_->SetFolder(folders_.empty() ? std::string() : folders_.front());
    } else {
        // The user's own designs first, when there are any.
        ShowFolder(folders_.size() > 1 && HasFaces(folders_[1], filter_) ? 1 : 0);
        QObject::connect(list_, &QListWidget::itemDoubleClicked, list_,
                         [this](QListWidgetItem*) { Accept(); });
        // The filter is parented to the list, so it is deleted along with it.
        list_->installEventFilter(new EnterFilter(list_, [this] { Accept(); }));
    }
    window_->SetClickHandler([this](const std::string& name) { Clicked(name); });
    // Sets the buttons, status and name field for the initial selection, which may be none.
    CurrentChanged();
}

FaceManagerWindow::~FaceManagerWindow() = default;

int FaceManagerWindow::Run() {
    if (!window_) {
        return IDCANCEL;
    }
    // A previous run's choice is dropped, so chosen() stays empty unless this run ends through
    // Accept.
    chosen_.clear();
    // Selecting the first face when none is current lets arrows and Enter act on a face at once.
    if (list_->count() > 0 && list_->currentRow() < 0) {
        list_->setCurrentRow(0);
    }
    list_->setFocus();
    return modal_.Exec(*window_);
}

void FaceManagerWindow::Clicked(const std::string& name) {
    if (name == "exit" || name == "close" || name == "cancel") {
        // The typed name is stored before ending, so closing the manager keeps it.
        StoreTypedName();
        End(mode_ == Mode::Manager ? IDOK : IDCANCEL);
    } else if (name == "ok") {
        Accept();
    } else if (name == "import") {
        ChooseImportFile();
    } else if (name == "rename") {
        if (name_ != nullptr && !list_->CurrentPath().empty()) {
            // A changed name is stored at once; otherwise the field is
            // opened for typing.
            if (name_->text() != storedName_) {
                // The button takes the focus from the field, so a changed name is stored here
                // rather than through Enter.
                Rename(name_->text().toStdString());
            } else {
                name_->setFocus();
                name_->selectAll();
            }
        } else {
            Status("Pick a face to rename first.");
        }
    } else if (name == "delete") {
        DeleteCurrent();
    } else if (name == "@1template" || name == "@1custom") {
        ShowFolder(name == "@1template" ? 0 : 1);
        // On to the faces: arrows and Enter work at once.
        list_->setFocus();
    }
}

// Runs on each change of the current item and each data change in the list's model, including
// labels loaded later by the thumbnail thread.
void FaceManagerWindow::CurrentChanged() {
    const std::string path = list_->CurrentPath();
    const QString label = QString::fromStdString(list_->Label(path));
    // The picker has no name field: it only tells the choice and enables "ok" while a face is
    // chosen.
    if (mode_ == Mode::Picker) {
        window_->SetText("#name", path.empty() ? "Pick a face to add it to your faces."
                                               : "Chosen: " + label.toStdString());
        window_->SetEnabled("ok", !path.empty());
        return;
    }
    window_->SetEnabled("rename", !path.empty());
    window_->SetEnabled("delete", !path.empty());
    if (name_ == nullptr) {
        return;
    }
    // A name being typed is kept while its face's label merely reloads.
    if (path == namedPath_ && name_->text() != storedName_) {
        storedName_ = label;
        return;
    }
    // Moving away from a face with unstored typed text stores it first; storingTypedName_ keeps
    // the nested CurrentChanged calls that Rename's Refresh causes from storing again.
    if (!storingTypedName_ && !namedPath_.empty() && name_->text() != storedName_) {
        StoreTypedName();
        // Storing refreshes the list onto the renamed face; the choice the
        // user just made is restored, and shown by the call that brings.
        if (list_->CurrentPath() != path && list_->SetCurrentPath(path)) {
            return;
        }
    }
    namedPath_ = path;
    storedName_ = label;
    name_->setText(label);
    name_->setEnabled(!path.empty());
}

void FaceManagerWindow::StoreTypedName() {
    std::error_code ignored;
    if (mode_ != Mode::Manager || name_ == nullptr || namedPath_.empty() ||
        name_->text() == storedName_ || !fs::exists(namedPath_, ignored)) {
        return;
    }
    storingTypedName_ = true;
    Rename(name_->text().toStdString());
    storingTypedName_ = false;
}

void FaceManagerWindow::Status(const std::string& text) {
    window_->SetText("#status", text);
}

void FaceManagerWindow::Refresh(const std::string& current) {
    // Reloads the list; a non-empty `current` is selected again, when present, before the controls
    // are updated.
    list_->Refresh(0);
    if (!current.empty()) {
        list_->SetCurrentPath(current);
    }
    CurrentChanged();
}

int FaceManagerWindow::Ask(const std::string& text, unsigned style) {
    return SkinMessageBox(window_.get(), skinFolder_ + "message.cnt", text, style);
}

void FaceManagerWindow::ShowFolder(std::size_t index) {
    // An index past the folders does nothing; a folder past the two tabs shows with no tab
    // selected.
    if (index >= folders_.size()) {
        return;
    }
    list_->SetFolder(folders_[index]);
    for (std::size_t tab = 0; tab < std::size(kTabs); ++tab) {
        window_->SetSelected(kTabs[tab], tab == index);
    }
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
    }
    // An empty folder says so in "#status"; otherwise the status is cleared.
    Status(list_->count() == 0 ? "There are no faces here yet." : "");
    CurrentChanged();
}

void FaceManagerWindow::Accept() {
    const std::string path = list_->CurrentPath();
    if (path.empty()) {
        Status("Pick a face first.");
        return;
    }
    chosen_ = path;
    End(IDOK);
}

void FaceManagerWindow::ChooseImportFile() {
    // The last import folder is the dialog's start while it still exists; otherwise the home
    // folder.
    std::string start = preferences_ != nullptr ? preferences_->ReadText(kPrefImportDir, "") : "";
    if (start.empty() || !fs::is_directory(start)) {
        start = QDir::homePath().toStdString();
    }
    // Qt's own dialog: the same on every desktop, and it keeps the skin's
    // window modal under it.
    QFileDialog dialog(window_.get(), "Import a face", QString::fromStdString(start),
                       "Faces (*.vxm)");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A cancelled dialog, or one accepted with no file, imports nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    Import(dialog.selectedFiles().front().toStdString());
}

bool FaceManagerWindow::Import(const std::string& file) {
    // Only the manager imports, and only into its first folder; the picker gets false with no
    // status.
    if (mode_ != Mode::Manager || folders_.empty()) {
        return false;
    }
    if (preferences_ != nullptr) {
        // The folder is remembered before the import, so even a failed import starts the next
        // dialog there.
        preferences_->WriteText(kPrefImportDir, fs::path(file).parent_path().string());
    }
    const AvatarImportResult imported = ImportAvatarServing(file, folders_.front(), window_.get());
    if (!imported.ok) {
        // The status is cleared so that only the message box reports the failure; nothing is
        // marked changed.
        Status("");
        Ask(ResourceText(kImportFailedStringId, "The face could not be added."),
            skinbox::MB_OK | skinbox::MB_ICONWARNING);
        return false;
    }
    changed_ = true;
    // The list is reloaded onto the new face, making it the current one.
    Refresh(imported.facePath);
    Status("Added " + fs::path(file).filename().string() + " to your faces.");
    return true;
}

bool FaceManagerWindow::Rename(const std::string& name) {
    // Renames the face shown in the field, not necessarily the list's current item; the picker has
    // no named face.
    const std::string path = mode_ == Mode::Manager ? namedPath_ : std::string();
    if (path.empty()) {
        Status("Pick a face to rename first.");
        return false;
    }
    // Ends are trimmed and inner runs of whitespace collapsed: "  Aunt   Mira " becomes "Aunt
    // Mira", and spaces alone become empty.
    const std::string text = QString::fromStdString(name).simplified().toStdString();
    if (text.empty()) {
        CurrentChanged();
        Status("A face needs a name: the old one stays.");
        if (name_ != nullptr) {
            name_->setText(storedName_);
        }
        return false;
    }
    // A name equal to the shown label writes nothing and returns false, though the focus goes back
    // to the list.
    if (text == list_->Label(path)) {
        Status("");
        list_->setFocus();
        return false;
    }
    // The description is replaced in a complete copy that then takes the
    // file's place; the file keeps its identity's name.
    bool stored = StampEntry(path, "Mdsc", text);
    if (stored) {
        // A package that holds the text elsewhere already is left as it
        // was: only the description read back tells.
        PackageInfo info;
        static_cast<void>(ReadPackageInfo(path, &info));
        // The rename counts only when the description read back equals the new text.
        stored = info.description == text;
    }
    if (!stored) {
        Status("The name could not be stored in the face's file.");
        return false;
    }
    changed_ = true;
    storedName_ = QString::fromStdString(text);
    // The label is set before the refresh so the list shows the new name at once.
    list_->SetItemLabel(path, text);
    Refresh(path);
    Status("Renamed to " + text + ".");
    list_->setFocus();
    return true;
}

bool FaceManagerWindow::DeleteCurrent() {
    const std::string path = list_->CurrentPath();
    if (mode_ != Mode::Manager || path.empty()) {
        Status("Pick a face to delete first.");
        return false;
    }
    const std::string label = list_->Label(path);
    // MB_DEFBUTTON2 makes the second button, No, the default, so a stray Enter keeps the face.
    const int answer = Ask("Delete the face \"" + label + "\"? It cannot be brought back.",
                           skinbox::MB_YESNO | skinbox::MB_ICONWARNING | skinbox::MB_DEFBUTTON2);
    if (answer != skinbox::IDYES) {
        return false;
    }
    // The row is remembered before removal so that a neighbour can be selected afterwards.
    const int row = list_->currentRow();
    std::error_code error;
    // A file already gone also gives false here, with an empty error.
    if (!fs::remove(path, error)) {
        Trace("face manager: cannot delete " + path + ": " + error.message());
        Status("The face could not be deleted.");
        return false;
    }
    changed_ = true;
    Refresh({});
    if (list_->count() > 0) {
        // Keeps the same row, or the new last one: deleting row 2 of 3 faces leaves 2 and selects
        // row 1.
        list_->setCurrentRow(std::min(row, list_->count() - 1));
    }
    CurrentChanged();
    Status("Deleted " + label + ".");
    return true;
}

}  // namespace zo
