#pragma once

#include <cstdint>
#include <memory>

namespace zo {

// Makes the calling thread's message queue and Qt's event loop one loop.
//
// The user-interface thread serves two event sources: its platform message
// queue (window messages, timers, Skype lines, sends from other threads) and
// Qt's event dispatcher (input, painting, Qt timers). While an object of this
// class lives:
//  - every wait of the queue's own reads (GetMessage, a modal loop,
//    WaitForInput) waits inside Qt's dispatcher, so Qt events are handled
//    while the platform loop has nothing to do;
//  - while Qt runs a loop of its own (QApplication::exec, a menu or dialog
//    exec), every post, send or timer of the queue wakes Qt's dispatcher and is
//    handled there, in the order the queue gives it.
// Whichever loop is outermost, the thread never sleeps while either source has
// work. Messages the queue hands to Qt's side are dispatched to their windows
// as a platform message loop would; a WM_QUIT found there ends Qt's running
// loops (QCoreApplication::exit) with its exit code.
//
// Threads: create and destroy it on the thread that owns both the
// QApplication and the queue, after the QApplication exists and before it
// goes. Not copyable.
class QueueEventLoop {
public:
    QueueEventLoop();
    ~QueueEventLoop();
    QueueEventLoop(const QueueEventLoop&) = delete;
    QueueEventLoop& operator=(const QueueEventLoop&) = delete;

    // How many platform messages were dispatched from Qt's side so far (for
    // diagnostics).
    std::uint64_t DispatchedFromQt() const;

private:
    class Pump;
    std::shared_ptr<Pump> pump_;  // also held by the queue while installed
};

}  // namespace zo
