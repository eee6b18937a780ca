#pragma once

// The modal wait of a skinned dialog: shows the window over the others and
// handles the thread's events (and, through QueueEventLoop, its messages)
// until End is called or the window is closed by other means than its
// buttons, which ends the run with `closedResult`.

#include <QObject>

class QEventLoop;

namespace zo {

class SkinWindow;

class ModalRun : public QObject {
public:
    explicit ModalRun(int closedResult) : closedResult_(closedResult) {}

    // Shows `window` modally and waits; the result End gave. One run at a
    // time; a second Exec while one waits returns the closed result at once.
    int Exec(SkinWindow& window);
    void End(int result);
    bool running() const { return loop_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int closedResult_;
    int result_ = 0;
    QEventLoop* loop_ = nullptr;
};

}  // namespace zo
