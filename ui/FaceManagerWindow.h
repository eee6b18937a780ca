#pragma once

// The face manager ("facemgr.cnt"), in one of two modes:
//  - Manager (layout section "manager"): the user's own faces in a thumbnail
//    list under their names (each face's "Mdsc" description). "import" adds a
//    face from a file (ImportAvatar: converted or copied under its identity),
//    "rename" edits the chosen face's name in "^name" (Enter stores it in the
//    file; the file keeps its identity's name), "delete" removes the chosen
//    face after a yes/no question. Every change is made on the spot; Run
//    returns IDOK however the window is closed, and changed() tells whether
//    any face was added, renamed or deleted.
//  - Picker (layout section "picker"): the faces of one of several folders
//    (the tabs "@1template" and "@1custom" switch between the first two);
//    "ok", Enter or a double-click on a face ends the run with IDOK and the
//    chosen file, "cancel", "exit", Escape or the close box with IDCANCEL.
//    The picker changes nothing itself.
//
// Threads: the user-interface thread. Run waits modally (ModalRun), serving
// the thread's messages meanwhile.

#include <QLineEdit>
#include <memory>
#include <string>
#include <vector>

#include "ui/ModalRun.h"

namespace zo {

class CZoFMWnd;
class PreferenceStore;
class SkinWindow;
struct AvatarImportResult;

// ImportAvatar on a thread of its own while this thread goes on serving its
// events and messages (a conversion takes a while, and a call may be
// running), with a wait cursor and `busy` (when given) taking no input
// meanwhile. Returns when the import is done.
AvatarImportResult ImportAvatarServing(const std::string& chosen,
                                       const std::string& userFacesFolder, QWidget* busy);

class FaceManagerWindow {
public:
    enum class Mode { Manager, Picker };

    // `folders`: the user faces folder (Manager), or the folders to pick from
    // (Picker). `preferences` (Manager only, may be null) keeps the folder
    // faces were last imported from as "ImportVXMDir".
    FaceManagerWindow(const std::string& skinFolder, QWidget* parent, Mode mode,
                      std::vector<std::string> folders, const std::string& filter,
                      const PreferenceStore* preferences = nullptr);
    ~FaceManagerWindow();
    FaceManagerWindow(const FaceManagerWindow&) = delete;
    FaceManagerWindow& operator=(const FaceManagerWindow&) = delete;

    // Null when the skin cannot be read (Run then answers IDCANCEL at once).
    SkinWindow* window() const { return window_.get(); }
    CZoFMWnd* list() const { return list_; }
    QLineEdit* nameEdit() const { return name_; }

    int Run();
    void End(int result) { modal_.End(result); }
    bool running() const { return modal_.running(); }

    bool changed() const { return changed_; }
    // Picker: the file chosen with OK; empty otherwise.
    const std::string& chosen() const { return chosen_; }

    // What the buttons do, on the current face. Each says how it went in
    // "#status" (or a message box) and returns whether it changed anything.
    bool Import(const std::string& file);
    bool Rename(const std::string& name);
    bool DeleteCurrent();
    // Picker: shows folder `index` and selects its tab.
    void ShowFolder(std::size_t index);

private:
    void Clicked(const std::string& name);
    void CurrentChanged();
    // A name typed for the named face and not yet stored is stored now, as
    // the user leaves that face (another is chosen, or the window closes).
    void StoreTypedName();
    void ChooseImportFile();
    void Accept();
    void Status(const std::string& text);
    void Refresh(const std::string& current);
    int Ask(const std::string& text, unsigned style);

    Mode mode_;
    std::string skinFolder_;  // ends with "/"
    std::vector<std::string> folders_;
    std::string filter_;
    const PreferenceStore* preferences_;
    std::unique_ptr<SkinWindow> window_;
    CZoFMWnd* list_ = nullptr;   // owned by the window's area
    QLineEdit* name_ = nullptr;  // owned by the window's area (Manager)
    std::string namedPath_;      // the face whose name "^name" shows
    QString storedName_;         // and that face's stored name
    std::string chosen_;
    bool changed_ = false;
    bool storingTypedName_ = false;
    ModalRun modal_;
};

}  // namespace zo
