#pragma once

// A thumbnail browser list: the entries of one folder that match a filter,
// shown as thumbnails from a data loader, sorted as asked; the file the user
// chooses (a click, or Enter on the current item) is reported to the
// registered window as message 2025 with the file's full path, or handed to
// the owner's sender when one is set (a receiver that accepts 2025 only from
// its own sender, as the main window does, needs that).
//
// The list reads the folder when it is set and again whenever the folder
// changes on disk or Refresh is called. Thumbnails load on the list's own
// thread through the data loader, so a slow file never holds up the
// user-interface thread; items show a placeholder until theirs arrives.
//
// Threads: a widget of the user-interface thread; every call belongs there.
// The registered window is sent its message on that thread too.

#include <QListWidget>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/browser/CZoFMInfo.h"
#include "platform/thread/Message.h"

class QFileSystemWatcher;

namespace zo {

class CZoFMWnd : public QListWidget {
public:
    // The message a chosen file is sent as: wParam = the full path as a
    // NUL-terminated text (valid while the message is handled), lParam = 0.
    static constexpr std::uint32_t kChooseMessage = 2025;

    explicit CZoFMWnd(QWidget* parent = nullptr);
    ~CZoFMWnd() override;

    // Sends a chosen path to the registered window in the receiver's own way.
    using Sender = std::function<void(WindowHandle window, const std::string& path)>;

    void SetMessageWindow(WindowHandle window) { messageWindow_ = window; }
    void SetSender(Sender sender) { sender_ = std::move(sender); }
    void SetInfo(const CZoFMInfo& info);
    const CZoFMInfo& info() const { return info_; }
    void SetLabelDisplayMode(int mode);
    // A file-name pattern with "*" and "?" ("*.vxm"), letter case counting,
    // as in the file-open handling that receives the choice.
    void SetFilter(const std::string& pattern);
    void SetFolder(const std::string& folder);
    const std::string& folder() const { return folder_; }
    // Sorts by a CZoFMInfo::kSort* key, descending when `descending` is set;
    // later refreshes keep the order.
    void Sort(int key, int descending);
    void SetMultipleSelection(bool on);
    void SetHotKeys(bool on) { info_.hotKeys = on; }
    // Reads the folder again. Mode 2 also reloads every thumbnail; other
    // modes keep the thumbnails of files that did not change.
    void Refresh(int mode = 0);

    // The full paths shown, in order.
    std::vector<std::string> Paths() const;
    // Whether the item of `path` shows a thumbnail from the data loader.
    bool HasThumbnail(const std::string& path) const;
    // The name the item of `path` shows (the data loader's label, else the
    // file's name without its extension); empty when no item has that path.
    std::string Label(const std::string& path) const;
    // Shows `label` for the item of `path` at once, as the owner of a change
    // knows it before the data loader reads it again.
    void SetItemLabel(const std::string& path, const std::string& label);
    // The full path of the current item; empty when there is none.
    std::string CurrentPath() const;
    // Makes the item of `path` the current one; false when none has it.
    bool SetCurrentPath(const std::string& path);
    // How many thumbnails are still being loaded.
    std::size_t PendingThumbnails() const { return pending_; }

    // With CZoFMInfo::growToFill, the multiple of the icon size the items are
    // shown at; thumbnails are loaded at the size shown.
    static constexpr int kMaxZoom = 4;
    int zoom() const { return zoom_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Job {
        std::uint64_t generation;
        std::string path;
        QSize size;
        std::shared_ptr<CZoFMDataLoader> loader;
    };
    struct Thumbnail {
        qint64 modified = 0;
        QIcon icon;
        QString label;  // empty: the file's name
    };

    void ApplyLook();
    void Choose(QListWidgetItem* item);
    void Loaded(std::uint64_t generation, const std::string& path, const QImage& image,
                const QString& label);
    void ShowLabel(QListWidgetItem* item, const QString& label);
    void LoadingThread();
    QIcon Placeholder(const QString& name) const;
    QSize ShownIconSize() const { return info_.IconSize() * zoom_; }
    int FittingZoom(std::size_t items) const;
    // Adopts the zoom that fits `items`; thumbnails of another size are
    // dropped so that they load again, sharp.
    void FitZoom(std::size_t items);

    CZoFMInfo info_;
    WindowHandle messageWindow_;
    Sender sender_;
    std::string folder_;
    std::string filter_ = "*";
    int sortKey_ = CZoFMInfo::kSortNone;
    bool sortDescending_ = false;
    QFileSystemWatcher* watcher_;
    std::size_t pending_ = 0;
    int zoom_ = 1;
    std::uint64_t generation_ = 0;                 // thumbnails of older generations are dropped
    std::map<std::string, Thumbnail> thumbnails_;  // by path

    std::mutex mutex_;  // guards jobs_, stop_
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread loader_;  // last: starts once everything above exists
};

}  // namespace zo
