/*
 * Draws and drives one child of a skin window as a button. The constructor loads each state's
 * picture from the skin folder and wires clicks and an optional key to SkinWindow::ReportClick.
 * CurrentState picks the picture, or the style's drawing when there is none. A child named as the
 * window's drag handle moves the window instead of acting on presses. Text and Area kinds take no
 * focus and send no clicks.
 */
#include "components/skin/SkinChildWidget.h"

#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "components/skin/SkinStyle.h"
#include "components/skin/SkinWindow.h"

namespace zo {

SkinChildWidget::SkinChildWidget(SkinWindow& window, const SkinChildContent& content,
                                 const std::string& folder)
    : QAbstractButton(&window), window_(window), content_(content) {
    setObjectName(QString::fromStdString(content.name));
    text_ = QString::fromStdString(content.label);
    for (const auto& [state, file] : content.pictures) {
        QPixmap picture;
        // A picture that fails to load is skipped; Picture() then falls back to the Normal
        // picture, and painting falls back to the style.
        if (picture.load(QString::fromStdString(folder + "/" + file))) {
            pictures_[state] = picture;
        }
    }
    QString tip = QString::fromStdString(content.tip);
    setToolTip(tip);
    // The accessible name uses the tip, or the label when the tip is empty.
    setAccessibleName(tip.isEmpty() ? text_ : tip);
    if (IsClickable()) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        if (!content.key.empty()) {
            // A shortcut of its own rather than the button's: that one clicks
            // only after a press animation, so the report would trail the key.
            auto* shortcut =
                new QShortcut(QKeySequence(QString::fromStdString(content.key)), &window);
            connect(shortcut, &QShortcut::activated, this, [this] {
                if (isEnabled() && isVisible()) {
                    click();
                }
            });
        }
        connect(this, &QAbstractButton::clicked, this, [this] {
            // A check toggles before the click is reported, so the selection has already changed
            // when the window handles the report.
            if (content_.kind == SkinChildKind::Check) {
                SetSelected(!selected_);
            }
            window_.ReportClick(content_.name);
        });
    } else {
        setFocusPolicy(Qt::NoFocus);
        if (content.kind == SkinChildKind::Area) {
            setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
    }
    if (IsDragHandle()) {
        setCursor(Qt::SizeAllCursor);
    }
    // Tracking moves without a button held matters only for the drag handle.
    setMouseTracking(IsDragHandle());
}

bool SkinChildWidget::IsClickable() const {
    return content_.kind != SkinChildKind::Text && content_.kind != SkinChildKind::Area;
}

bool SkinChildWidget::IsDragHandle() const {
    // An empty drag name never matches, not even a child whose own name is empty.
    return !window_.content().drag.empty() && content_.name == window_.content().drag;
}

void SkinChildWidget::SetSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void SkinChildWidget::SetShownText(const QString& text) {
    if (text_ != text) {
        text_ = text;
        update();
    }
}

// The order sets priority: Disabled, then Pressed, then Selected, then Hover; a selected check
// being pressed shows Pressed.
SkinState SkinChildWidget::CurrentState() const {
    if (!isEnabled()) {
        return SkinState::Disabled;
    }
    if (isDown()) {
        return SkinState::Pressed;
    }
    if (selected_) {
        return SkinState::Selected;
    }
    if (underMouse() && IsClickable()) {
        return SkinState::Hover;
    }
    return SkinState::Normal;
}

const QPixmap* SkinChildWidget::Picture(SkinState state) const {
    if (auto found = pictures_.find(state); found != pictures_.end()) {
        return &found->second;
    }
    if (auto normal = pictures_.find(SkinState::Normal); normal != pictures_.end()) {
        return &normal->second;
    }
    return nullptr;
}

void SkinChildWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SkinState state = CurrentState();
    const QRectF box = rect();
    if (const QPixmap* picture = Picture(state)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), *picture);
        // With a picture, only a Text child with text draws its text over it; every other child is
        // done.
        if (content_.kind != SkinChildKind::Text || text_.isEmpty()) {
            return;
        }
    }
    const auto& palette = DefaultPalette();
    switch (content_.kind) {
        case SkinChildKind::Area:
            // An area whose layout holds widgets leaves the drawing to them.
            if (layout() != nullptr && layout()->count() > 0) {
                return;  // what the area holds draws itself
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette.area);
            painter.drawRoundedRect(box, 8, 8);
            return;
        case SkinChildKind::Text: {
            QFont font = painter.font();
            // The font is 55% of the height, kept within 11 to 16 pixels: height 24 gives 264/20 =
            // 13, height 40 gives 22, clamped to 16.
            font.setPixelSize(std::clamp(height() * 11 / 20, 11, 16));
            font.setBold(IsDragHandle());
            painter.setFont(font);
            // Drag-handle text is drawn bold and white; other text uses the palette's ink.
            painter.setPen(IsDragHandle() ? QColor(Qt::white) : palette.ink);
            Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft;
            if (content_.align == "center") {
                align = Qt::AlignCenter;
            } else if (content_.align == "right") {
                align = Qt::AlignVCenter | Qt::AlignRight;
            }
            painter.drawText(box, align | Qt::TextSingleLine,
                             painter.fontMetrics().elidedText(text_, Qt::ElideRight, width()));
            return;
        }
        default:
            // A child lying wholly above the window's header line and showing no text gets the
            // header drawing.
            if (geometry().bottom() < window_.content().header && text_.isEmpty()) {
                // The focus mark shows only when keyboard focus was given and the widget still has
                // focus.
                DrawHeaderChild(painter, box, state, keyboardFocus_ && hasFocus(),
                                QString::fromStdString(content_.icon));
                return;
            }
            DrawChild(painter, box, content_.kind, state, keyboardFocus_ && hasFocus(),
                      QString::fromStdString(content_.icon), text_);
    }
}

void SkinChildWidget::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click at once on clickable kinds; other keys get the button's usual
    // handling.
    if (IsClickable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SkinChildWidget::mousePressEvent(QMouseEvent* event) {
    // A left press on the drag handle starts the window move from the global position and is not
    // passed on, so the button neither goes down nor clicks.
    if (IsDragHandle() && event->button() == Qt::LeftButton) {
        window_.BeginDrag(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void SkinChildWidget::mouseMoveEvent(QMouseEvent* event) {
    if (IsDragHandle() && (event->buttons() & Qt::LeftButton)) {
        window_.DragTo(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void SkinChildWidget::focusInEvent(QFocusEvent* event) {
    // Only Tab, Backtab or shortcut focus counts as keyboard focus; focus from a mouse click shows
    // no focus mark.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SkinChildWidget::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace zo
