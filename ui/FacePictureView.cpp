/*
 * Shows a picture pulled from a caller-supplied source on a timer and draws it centred and
 * aspect-fitted inside a rounded, dark-filled frame. SetSource, SetPicture and the timer all write
 * the one stored image that paintEvent reads.
 */
#include "ui/FacePictureView.h"

#include <QPainter>
#include <QPainterPath>

namespace zo {

FacePictureView::FacePictureView(QWidget* parent) : QWidget(parent) {
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A null source or a false return keeps the last picture and skips the repaint.
        if (source_ && source_(picture_)) {
            update();
        }
    });
}

void FacePictureView::SetSource(Source source, int periodMs) {
    source_ = std::move(source);
    if (source_) {
        // A period below 10 ms, zero or negative included, runs at 10 ms; start also restarts a
        // running timer with the new period.
        timer_.start(std::max(10, periodMs));
    } else {
        timer_.stop();
    }
}

void FacePictureView::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void FacePictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(rect(), QColor(0x1E, 0x25, 0x33));
    if (picture_.isNull()) {
        return;
    }
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    // Centres the fitted size: a 640x480 picture in a 200x200 widget fits to 200x150 and lands at
    // (0, 25).
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.drawImage(target, picture_);
}

}  // namespace zo
