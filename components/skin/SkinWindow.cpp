/*
 * Builds and runs a frameless skinned window. Create reads the content and layout files. The
 * constructor loads an optional background picture, fixes the window size and makes one child
 * widget per content child, placing it or hiding it. State calls find a child by a linear search
 * on its name and pass the call on to it. ReportClick hands a click either to the handler, when
 * one is set, or to the owner window as a synchronous message. The drag helpers keep the offset
 * between the pointer and the window corner so that the child widgets, as friends, can move the
 * frameless window.
 */
#include "components/skin/SkinWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <filesystem>

#include "components/skin/SkinChildWidget.h"
#include "components/skin/SkinStyle.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

std::unique_ptr<SkinWindow> SkinWindow::Create(const std::string& contentPath,
                                               const std::string& layoutPath,
                                               const std::string& section, WindowHandle owner,
                                               QWidget* parent) {
    auto text = ReadSkinFile(contentPath);
    if (!text) {
        Trace("Skin: cannot read the content file " + contentPath);
        return nullptr;
    }
    auto content = SkinContent::Parse(*text);
    // A missing layout is only traced. Its children keep no rect, so the constructor hides them.
    if (auto layout = ReadSkinFile(layoutPath)) {
        content.ApplyLayout(*layout, section);
    } else {
        Trace("Skin: cannot read the layout file " + layoutPath);
    }
    // Pictures are looked up in the content file's own directory: "skins/main.cnt" gives "skins".
    const auto folder = std::filesystem::path(contentPath).parent_path().string();
    return std::make_unique<SkinWindow>(std::move(content), folder, owner, parent);
}

SkinWindow::SkinWindow(SkinContent content, const std::string& folder, WindowHandle owner,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      content_(std::move(content)),
      folder_(folder),
      owner_(owner) {
    setWindowTitle(QString::fromStdString(content_.title));
    // "panel" selects the vector panel. A picture that fails to load leaves backgroundPicture_
    // null, so painting falls back to the panel.
    if (content_.background != "panel") {
        auto picture = std::make_unique<QPixmap>();
        if (picture->load(QString::fromStdString(folder_ + "/" + content_.background))) {
            backgroundPicture_ = std::move(picture);
        }
    }
    // The size is fixed only when both sides are positive; otherwise the window keeps Qt's default
    // sizing.
    if (content_.width > 0 && content_.height > 0) {
        setFixedSize(content_.width, content_.height);
    }
    for (const auto& child : content_.children) {
        auto* widget = new SkinChildWidget(*this, child, folder_);
        // A child with no rect or an empty one stays hidden but is still added to children_, so
        // Find and the state calls still reach it.
        if (child.rect && !child.rect->IsEmpty()) {
            widget->setGeometry(child.rect->x, child.rect->y, child.rect->width,
                                child.rect->height);
        } else {
            widget->hide();
        }
        children_.push_back(widget);
    }
}

SkinWindow::~SkinWindow() = default;

void SkinWindow::SetClickHandler(std::function<void(const std::string&)> handler) {
    clickHandler_ = std::move(handler);
}

SkinChildWidget* SkinWindow::Find(const std::string& name) const {
    // Names are matched exactly, so "LIP " does not find "lip". With duplicate names, the first
    // child wins.
    for (auto* child : children_) {
        if (child->content().name == name) {
            return child;
        }
    }
    return nullptr;
}

bool SkinWindow::SetEnabled(const std::string& name, bool enabled) {
    auto* child = Find(name);
    if (child == nullptr) {
        return false;
    }
    child->setEnabled(enabled);
    return true;
}

bool SkinWindow::SetSelected(const std::string& name, bool selected) {
    auto* child = Find(name);
    if (child == nullptr) {
        return false;
    }
    child->SetSelected(selected);
    return true;
}

bool SkinWindow::SetText(const std::string& name, const std::string& text) {
    auto* child = Find(name);
    if (child == nullptr) {
        return false;
    }
    child->SetShownText(QString::fromStdString(text));
    return true;
}

std::optional<bool> SkinWindow::IsEnabled(const std::string& name) const {
    if (auto* child = Find(name)) {
        return child->isEnabled();
    }
    return std::nullopt;
}

std::optional<bool> SkinWindow::IsSelected(const std::string& name) const {
    if (auto* child = Find(name)) {
        return child->IsSelected();
    }
    return std::nullopt;
}

std::optional<std::string> SkinWindow::Text(const std::string& name) const {
    if (auto* child = Find(name)) {
        return child->ShownText().toStdString();
    }
    return std::nullopt;
}

QWidget* SkinWindow::Child(const std::string& name) const {
    return Find(name);
}

bool SkinWindow::SetAreaContent(const std::string& name, QWidget* widget) {
    auto* area = Find(name);
    if (area == nullptr || area->content().kind != SkinChildKind::Area || widget == nullptr) {
        return false;
    }
    // The layout is made on the first call only; later widgets are stacked below the earlier ones
    // in the same column.
    if (area->layout() == nullptr) {
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    area->layout()->addWidget(widget);
    return true;
}

void SkinWindow::CenterOn(const QWidget* over) {
    QRect frame;
    // The window centres on a visible `over` first, then on its own screen, then on the primary
    // screen. moveCenter keeps the window's size.
    if (over != nullptr && over->isVisible()) {
        frame = over->frameGeometry();
    } else if (const QScreen* screen =
                   this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        frame = screen->availableGeometry();
    }
    QRect placed = frameGeometry();
    placed.moveCenter(frame.center());
    move(placed.topLeft());
}

void SkinWindow::ReportClick(const std::string& name) {
    // A set handler takes every click exclusively; the owner then gets none.
    if (clickHandler_) {
        clickHandler_(name);
        return;
    }
    if (!owner_) {
        return;
    }
    const auto* child = content_.Find(name);
    // The index is the child's position in content_.children. A name the content lacks is sent as
    // WParam(-1).
    const auto index = child ? static_cast<WParam>(child - content_.children.data()) : WParam(-1);
    // SendMessage is synchronous, so the name's text stays valid while the owner handles the
    // message.
    SendMessage(owner_, WM_SKIN_CLICK, index, reinterpret_cast<LParam>(name.c_str()));
}

void SkinWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (backgroundPicture_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is stretched over the whole window, and the panel is not drawn.
        painter.drawPixmap(rect(), *backgroundPicture_);
        return;
    }
    DrawPanel(painter, rect(), content_.header, windowTitle());
}

void SkinWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !content_.escape.empty()) {
        // A copy: the report may close and delete this window.
        const std::string name = content_.escape;
        event->accept();
        ReportClick(name);
        return;
    }
    // Every other key, and Escape when the content names no child for it, goes to the default
    // handling.
    QWidget::keyPressEvent(event);
}

void SkinWindow::BeginDrag(const QPoint& globalPos) {
    // Pressing at global (500, 300) with the window at (400, 250) stores (100, 50). DragTo at
    // (520, 310) then moves the window to (420, 260).
    dragOffset_ = globalPos - frameGeometry().topLeft();
}

void SkinWindow::DragTo(const QPoint& globalPos) {
    move(globalPos - dragOffset_);
}

}  // namespace zo
