/*
 * A QListWidget in icon mode lists the readable files of one folder that match a wildcard, each
 * with a thumbnail and a label supplied by the record's data loader on a background thread.
 * Refresh rebuilds every item, reuses cached thumbnails whose modification time still matches, and
 * hands the rest to LoadingThread as jobs tagged with the current generation. LoadingThread takes
 * jobs under mutex_, calls the loader without the lock, and posts each result to the widget's
 * thread, where Loaded drops results from an older generation and updates the cache and the items.
 * Choosing an item, by click or Enter, passes its path to messageWindow_. FitZoom picks an icon
 * multiplier that fills the viewport, and any change of it empties the cache.
 */
#include "components/browser/CZoFMWnd.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>

#include "platform/window/WindowMessaging.h"

namespace zo {

namespace {

// Item data: the absolute path, whether the loader gave a real picture, and the label as shown.
constexpr int kPathRole = Qt::UserRole;
constexpr int kThumbnailRole = Qt::UserRole + 1;
constexpr int kLabelRole = Qt::UserRole + 2;

// The chosen item is marked by its frame; its picture keeps its colours
// rather than the tinted look Qt gives selected icons.
QIcon ItemIcon(const QPixmap& pixmap) {
    QIcon icon(pixmap);
    // Adding the same pixmap for the Selected mode stops Qt from tinting it.
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

}  // namespace

// The loading thread starts here and at once waits on wake_ until Refresh queues jobs or the
// destructor sets stop_.
CZoFMWnd::CZoFMWnd(QWidget* parent)
    : QListWidget(parent),
      watcher_(new QFileSystemWatcher(this)),
      loader_([this] { LoadingThread(); }) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Choose(item); });
    // A change in the watched folder rebuilds the list but keeps the cache, so only changed files
    // are reloaded.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Refresh(0); });
    ApplyLook();
}

CZoFMWnd::~CZoFMWnd() {
    {
        // Queued jobs are dropped under the lock; a load already running finishes, but after
        // retaking the lock the thread sees stop_ and posts nothing.
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    loader_.join();
}

void CZoFMWnd::SetInfo(const CZoFMInfo& info) {
    info_ = info;
    setSelectionMode(info_.multipleSelection ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    ApplyLook();
    // Mode 2 empties the thumbnail cache, because the new record may bring another loader, other
    // sizes or other colours.
    Refresh(2);
}

void CZoFMWnd::SetLabelDisplayMode(int mode) {
    info_.labelDisplayMode = mode;
    ApplyLook();
    // Items are rebuilt so that ShowLabel writes or omits the text under each thumbnail.
    Refresh(0);
}

void CZoFMWnd::SetFilter(const std::string& pattern) {
    // An empty pattern lists every file.
    filter_ = pattern.empty() ? "*" : pattern;
    Refresh(0);
}

void CZoFMWnd::SetFolder(const std::string& folder) {
    if (!folder_.empty()) {
        watcher_->removePath(QString::fromStdString(folder_));
    }
    folder_ = folder;
    // A folder that is not an existing directory is not watched, but the list is still refreshed.
    if (!folder_.empty() && QFileInfo(QString::fromStdString(folder_)).isDir()) {
        watcher_->addPath(QString::fromStdString(folder_));
    }
    Refresh(0);
}

void CZoFMWnd::Sort(int key, int descending) {
    sortKey_ = key;
    sortDescending_ = descending != 0;
    Refresh(0);
}

void CZoFMWnd::SetMultipleSelection(bool on) {
    // Only the selection mode changes; the items are kept.
    info_.multipleSelection = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                        : QAbstractItemView::SingleSelection);
}

void CZoFMWnd::ApplyLook() {
    const QSize icon = ShownIconSize();
    const QSize spacing = info_.Spacing();
    setIconSize(icon);
    // With labels shown, each cell is one text line plus two pixels taller.
    const int labelHeight = info_.labelDisplayMode == 1 ? fontMetrics().height() + 2 : 0;
    // The cell holds the icon, a frame of two pixels round it and the
    // spacing; the grid keeps every cell the same size.
    setGridSize(QSize(icon.width() + 4 + spacing.width(),
                      icon.height() + 4 + spacing.height() + labelHeight));
    setSpacing(0);
    // %1 is the list background, %2 the frame colour for hover and selection, %3 a slightly darker
    // background for a selected item, and %4 a darker frame colour used for label text; the border
    // and padding of one pixel each give the four pixels counted in the grid.
    setStyleSheet(QString("QListWidget { background: %1; border: none; }"
                          "QListWidget::item { border: 1px solid transparent; padding: 1px;"
                          " color: %4; }"
                          "QListWidget::item:hover { border: 1px solid %2; }"
                          "QListWidget::item:selected { border: 1px solid %2; background: %3;"
                          " color: %4; }")
                      .arg(info_.backgroundColors[0].name(), info_.backgroundColors[1].name(),
                           info_.backgroundColors[0].darker(112).name(),
                           info_.backgroundColors[1].darker(180).name()));
}

void CZoFMWnd::Refresh(int mode) {
    // Any other mode keeps cached thumbnails that are still valid.
    if (mode == 2) {
        thumbnails_.clear();
    }
    // Raising the generation makes Loaded ignore any result already being loaded or posted for the
    // old list.
    ++generation_;
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
    }
    pending_ = 0;
    // The current item's path is kept so that the same file is chosen again after clear() deletes
    // every item.
    const QString chosen = currentItem() ? currentItem()->data(kPathRole).toString() : QString();
    clear();
    if (folder_.empty()) {
        return;
    }
    QDir dir(QString::fromStdString(folder_));
    // Only readable regular files are listed; directories never appear.
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setNameFilters({QString::fromStdString(filter_)});
    // Without a sort key the list keeps the names' order, which is also the
    // order a user finds numbered scripts in.
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    // Name filters ignore letter case on their own; the choice is acted on
    // with case counting, so the list shows only what would be acted on.
    const QRegularExpression exact(QRegularExpression::anchoredPattern(
        QRegularExpression::wildcardToRegularExpression(QString::fromStdString(filter_))));
    QFileInfoList files;
    for (const auto& file : dir.entryInfoList()) {
        if (exact.match(file.fileName()).hasMatch()) {
            files.push_back(file);
        }
    }
    if (sortKey_ != CZoFMInfo::kSortNone) {
        // The comparison yields -1, 0 or 1, and descending order flips it; for example sizes 10
        // and 20 give -1, so the smaller file comes first unless descending. Equal keys keep the
        // name order because the sort is stable.
        std::stable_sort(files.begin(), files.end(), [&](const QFileInfo& a, const QFileInfo& b) {
            int order = 0;
            if (sortKey_ == CZoFMInfo::kSortByTime) {
                order = a.lastModified() < b.lastModified() ? -1
                                                            : (b.lastModified() < a.lastModified());
            } else if (sortKey_ == CZoFMInfo::kSortBySize) {
                order = a.size() < b.size() ? -1 : (b.size() < a.size());
            } else {
                order = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
            }
            return sortDescending_ ? order > 0 : order < 0;
        });
    }
    // The zoom is fitted before any item is made, so placeholders and job sizes use the new size;
    // a changed zoom also empties the cache, so every file gets a job.
    FitZoom(static_cast<std::size_t>(files.size()));
    std::deque<Job> jobs;
    for (const auto& file : files) {
        const std::string path = file.absoluteFilePath().toStdString();
        auto* item = new QListWidgetItem(this);
        item->setData(kPathRole, file.absoluteFilePath());
        const qint64 modified = file.lastModified().toMSecsSinceEpoch();
        auto cached = thumbnails_.find(path);
        // A cache entry is valid only if its stored modification time, in milliseconds, equals the
        // file's current one.
        if (cached != thumbnails_.end() && cached->second.modified == modified) {
            item->setIcon(cached->second.icon);
            // The flag is true only when the loader had produced a picture; a cached null icon
            // keeps the placeholder.
            item->setData(kThumbnailRole, !cached->second.icon.isNull());
            ShowLabel(item, cached->second.label);
        } else if (cached != thumbnails_.end()) {
            // The file changed: what it showed stands in until its new
            // thumbnail and name arrive, so the item does not flicker.
            ShowLabel(item, cached->second.label);
            item->setIcon(cached->second.icon.isNull() ? Placeholder(file.completeBaseName())
                                                       : cached->second.icon);
        } else {
            ShowLabel(item, {});
            item->setIcon(Placeholder(file.completeBaseName()));
        }
        // Only new or changed files are queued, and only when a loader is set; without a loader
        // items keep their placeholders.
        if (cached == thumbnails_.end() || cached->second.modified != modified) {
            if (info_.dataLoader) {
                // Loaded at the screen's pixel density, so thumbnails stay
                // sharp at 200 % scale.
                const QSize pixels = (QSizeF(ShownIconSize()) * devicePixelRatioF()).toSize();
                // The job holds its own reference to the loader, so replacing the record while the
                // thread loads does not destroy the loader.
                jobs.push_back(Job{generation_, path, pixels, info_.dataLoader});
            }
        }
        if (item->data(kPathRole).toString() == chosen) {
            setCurrentItem(item);
        }
    }
    // pending_ counts this generation's outstanding jobs; Loaded lowers it. The queue is replaced
    // whole under the lock before the thread is woken.
    pending_ = jobs.size();
    if (!jobs.empty()) {
        {
            std::lock_guard lock(mutex_);
            jobs_ = std::move(jobs);
        }
        wake_.notify_all();
    }
}

// Paths come in display order, which is the sorted order.
std::vector<std::string> CZoFMWnd::Paths() const {
    std::vector<std::string> paths;
    for (int i = 0; i < count(); ++i) {
        paths.push_back(item(i)->data(kPathRole).toString().toStdString());
    }
    return paths;
}

void CZoFMWnd::ShowLabel(QListWidgetItem* item, const QString& label) {
    // An empty label falls back to the file's base name; the tooltip always shows the name, the
    // item text only in label mode 1.
    const QString name =
        label.isEmpty() ? QFileInfo(item->data(kPathRole).toString()).completeBaseName() : label;
    item->setData(kLabelRole, name);
    item->setToolTip(name);
    if (info_.labelDisplayMode == 1) {
        item->setText(name);
    }
}

// The label of the first item with this path, or empty if none is listed.
std::string CZoFMWnd::Label(const std::string& path) const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kPathRole).toString().toStdString() == path) {
            return item(i)->data(kLabelRole).toString().toStdString();
        }
    }
    return {};
}

void CZoFMWnd::SetItemLabel(const std::string& path, const std::string& label) {
    // operator[] creates a cache entry when none exists; a later Loaded for this file overwrites
    // it with the loader's label.
    thumbnails_[path].label = QString::fromStdString(label);
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kPathRole).toString().toStdString() == path) {
            ShowLabel(item(i), QString::fromStdString(label));
        }
    }
}

std::string CZoFMWnd::CurrentPath() const {
    return currentItem() ? currentItem()->data(kPathRole).toString().toStdString() : std::string();
}

// Returns false, leaving the selection unchanged, when the path is not listed.
bool CZoFMWnd::SetCurrentPath(const std::string& path) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kPathRole).toString().toStdString() == path) {
            setCurrentItem(item(i));
            scrollToItem(item(i));
            return true;
        }
    }
    return false;
}

// False both for an unlisted path and for an item that shows only a placeholder.
bool CZoFMWnd::HasThumbnail(const std::string& path) const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kPathRole).toString().toStdString() == path) {
            return item(i)->data(kThumbnailRole).toBool();
        }
    }
    return false;
}

int CZoFMWnd::FittingZoom(std::size_t items) const {
    const QSize area = viewport()->size();
    const QSize spacing = info_.Spacing();
    const int labelHeight = info_.labelDisplayMode == 1 ? fontMetrics().height() + 2 : 0;
    // Zooms from kMaxZoom down to 2 are tried, and the first whose grid holds every item without
    // scrolling wins. Example: a 400×300 viewport, 48-pixel icons, spacing 4 and no labels give
    // cells of 152 at zoom 3 (2×1 cells) and 104 at zoom 2 (3×2 cells), so five items get zoom 2.
    for (int zoom = info_.growToFill ? kMaxZoom : 1; zoom > 1; --zoom) {
        const QSize icon = info_.IconSize() * zoom;
        const int columns = area.width() / std::max(1, icon.width() + 4 + spacing.width());
        const int rows =
            area.height() / std::max(1, icon.height() + 4 + spacing.height() + labelHeight);
        if (items > 0 &&
            static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) >= items) {
            return zoom;
        }
    }
    // Reached when growToFill is off, the list is empty or no zoom above 1 fits.
    return 1;
}

void CZoFMWnd::FitZoom(std::size_t items) {
    const int zoom = FittingZoom(items);
    if (zoom != zoom_) {
        zoom_ = zoom;
        // Cached icons were made at the old size, so they are discarded.
        thumbnails_.clear();
        ApplyLook();
    }
}

void CZoFMWnd::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    // Only a change of fitting zoom rebuilds the list; Refresh then applies the zoom through
    // FitZoom.
    if (FittingZoom(static_cast<std::size_t>(count())) != zoom_) {
        Refresh(0);
    }
}

void CZoFMWnd::keyPressEvent(QKeyEvent* event) {
    // Return or Enter acts like a click on the current item; every other key keeps the list's own
    // handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        Choose(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CZoFMWnd::Choose(QListWidgetItem* item) {
    // Without a message window a choice is ignored.
    if (item == nullptr || !messageWindow_) {
        return;
    }
    // A copy: the receiver may refresh this list while it handles the path.
    const std::string path = item->data(kPathRole).toString().toStdString();
    if (sender_) {
        // A set sender_ takes precedence over the window message.
        sender_(messageWindow_, path);
        return;
    }
    // The pointer refers to the local copy and is valid only while SendMessage waits for the
    // answer, so the receiver must copy the text.
    SendMessage(messageWindow_, kChooseMessage, reinterpret_cast<WParam>(path.c_str()), 0);
}

void CZoFMWnd::Loaded(std::uint64_t generation, const std::string& path, const QImage& image,
                      const QString& label) {
    // Results from a list that has since been rebuilt are dropped.
    if (generation != generation_) {
        return;
    }
    // The count never goes below zero.
    pending_ = pending_ > 0 ? pending_ - 1 : 0;
    const QFileInfo file(QString::fromStdString(path));
    QIcon icon;
    if (!image.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(image);
        // The image was fitted into the icon size at the screen's density.
        const QSize shown = ShownIconSize();
        // The ratio maps the image's pixels onto the shown size. Example: a 48×48 cell and a 96×72
        // image give max(1, 2, 1.5) = 2, a 48×36 logical picture, which is then framed in a 96×96
        // pixmap and drawn 6 units down.
        const qreal ratio =
            std::max({1.0, static_cast<double>(image.width()) / std::max(1, shown.width()),
                      static_cast<double>(image.height()) / std::max(1, shown.height())});
        pixmap.setDevicePixelRatio(ratio);
        if (pixmap.deviceIndependentSize().toSize() != shown) {
            // A picture of another shape sits in the middle of its cell
            // rather than at its top.
            QPixmap framed((QSizeF(shown) * ratio).toSize());
            framed.setDevicePixelRatio(ratio);
            framed.fill(Qt::transparent);
            QPainter painter(&framed);
            const QSizeF inside = pixmap.deviceIndependentSize();
            painter.drawPixmap(QPointF((shown.width() - inside.width()) / 2,
                                       (shown.height() - inside.height()) / 2),
                               pixmap);
            painter.end();
            pixmap = framed;
        }
        icon = ItemIcon(pixmap);
    }
    // Even a null icon is cached, so a file without a thumbnail is not loaded again until it
    // changes; the modification time is read now, on arrival.
    thumbnails_[path] = Thumbnail{file.lastModified().toMSecsSinceEpoch(), icon, label};
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(kPathRole).toString().toStdString() == path) {
            // A null icon leaves the placeholder in place but clears the thumbnail flag.
            if (!icon.isNull()) {
                item(i)->setIcon(icon);
            }
            item(i)->setData(kThumbnailRole, !icon.isNull());
            ShowLabel(item(i), label);
        }
    }
}

void CZoFMWnd::LoadingThread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The lock is held only while waiting and while taking a job, so Refresh and the
        // destructor are never blocked by a slow loader.
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) {
            return;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        QImage image = job.loader->LoadItemImage(job.path, job.size);
        // A loader that returns another size is scaled into the requested size, keeping
        // proportions.
        if (!image.isNull() && image.size() != job.size) {
            image = image.scaled(job.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // Whitespace in the label is trimmed and runs of it collapsed, so an all-blank label
        // becomes empty and falls back to the file name.
        QString label = QString::fromStdString(job.loader->LoadItemLabel(job.path)).simplified();
        lock.lock();
        if (stop_) {
            return;
        }
        // Posted while the lock is held: the destructor takes the lock before
        // it joins, so the widget still exists here; a call still queued when
        // it goes is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, generation = job.generation, path = std::move(job.path),
             image = std::move(image),
             label = std::move(label)] { Loaded(generation, path, image, label); },
            Qt::QueuedConnection);
    }
}

// Drawn at the screen's pixel density in a darker shade of the background, so it matches the size
// and sharpness of real thumbnails.
QIcon CZoFMWnd::Placeholder(const QString& name) const {
    const QSize size = ShownIconSize();
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(info_.backgroundColors[0].darker(120));
    painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 3, 3);
    // Below 12 pixels only the rounded square is drawn.
    if (size.height() >= 12) {
        QFont font = painter.font();
        // The text is 45 % of the icon height, at least 8 pixels; a 48-pixel icon gets 21.
        font.setPixelSize(std::max(8, size.height() * 9 / 20));
        painter.setFont(font);
        painter.setPen(info_.backgroundColors[1]);
        // Numbered files ("_skype_07") show their number, others their
        // initial.
        static const QRegularExpression trailingNumber("(\\d{1,3})$");
        // Up to three trailing digits are taken, and toInt drops leading zeros, so "_skype_07"
        // shows 7.
        const auto number = trailingNumber.match(name);
        painter.drawText(QRectF(0, 0, size.width(), size.height()), Qt::AlignCenter,
                         number.hasMatch() ? QString::number(number.captured(1).toInt())
                                           : name.left(1).toUpper());
    }
    return ItemIcon(pixmap);
}

}  // namespace zo
