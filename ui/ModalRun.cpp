/*
 * Runs a nested event loop for a shown, application-modal skin window and returns what End stored,
 * or the closed result when a Close event ends it.
 */
#include "ui/ModalRun.h"

#include <QEvent>
#include <QEventLoop>

#include "components/skin/SkinWindow.h"

namespace zo {

int ModalRun::Exec(SkinWindow& window) {
    if (loop_ != nullptr) {
        return closedResult_;
    }
    QEventLoop loop;
    loop_ = &loop;
    // Reset first, so a run ended by closing reports closedResult_ rather than the previous run's
    // value.
    result_ = closedResult_;
    window.setWindowModality(Qt::ApplicationModal);
    window.installEventFilter(this);
    window.CenterOn(window.parentWidget());
    window.show();
    window.raise();
    window.activateWindow();
    loop.exec();
    window.removeEventFilter(this);
    loop_ = nullptr;
    window.hide();
    return result_;
}

void ModalRun::End(int result) {
    if (loop_ != nullptr) {
        result_ = result;
        loop_->exit(0);
    }
}

bool ModalRun::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        End(closedResult_);
    }
    // Returning the base result lets the close go ahead.
    return QObject::eventFilter(watched, event);
}

}  // namespace zo
