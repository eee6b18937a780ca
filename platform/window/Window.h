#pragma once

// Windows: logical objects with a procedure, owned by a thread's message queue.
//
// The model
// ---------
// A window is created on a thread and belongs to that thread for its whole
// life: its procedure only ever runs there, its timers tick in that thread's
// queue, and only that thread may destroy it. Nothing is drawn; a window has a
// class name, a title, a visibility (and a minimised state), a parent and a
// control id, and drawing is a separate matter. Everything here runs headless.
//
// A handle (WindowHandle) is a non-zero 32-bit value: the upper 12 bits name
// the process, the lower 20 bits the window within it, so a handle from
// another process can be routed to its owner and never equals HWND_BROADCAST.
// Handles are values; a handle to a destroyed window simply stops working
// (every call with it fails or returns 0).
//
// Messages reach a procedure in two ways (see WindowMessaging.h):
//  - Sent: SendMessage calls the procedure and returns its answer. On the
//    owning thread it is a direct call. From another thread the message goes to
//    the owner's sent-message path and the sender blocks; while it waits it
//    still handles messages sent to its own thread, so A -> B -> A -> ... chains
//    of sends complete without deadlock. A window whose thread has ended, or
//    that is destroyed before its turn, answers 0 at once.
//  - Posted: PostMessage appends to the owner's queue; the owner's message loop
//    (GetMessage + DispatchMessage) hands it to the procedure later.
// Timer ticks (SetTimer) arrive as posted WM_TIMER messages with the lowest
// priority; they are made when the queue is read, and missed ticks merge.
//
// The sending core does not know how a sent message travels: a SentMessage
// record (platform/thread) carries it to the owner's queue and its answer back.
// A transport to other processes feeds the same queue with its own records.
//
// Threads and locks: every function here may be called on any thread unless
// its comment says "owning thread". A process-wide lock guards window state;
// it is never held while a procedure runs.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/thread/Message.h"
#include "platform/window/WindowMessages.h"

namespace zo {

// A window procedure: gets (window, message, wParam, lParam), returns the
// answer. Runs on the window's owning thread only. Messages it does not handle
// go to DefWindowProc.
using WindowProcedure = std::function<LResult(WindowHandle, std::uint32_t, WParam, LParam)>;

struct WindowOptions {
    WindowOptions() = default;
    WindowOptions(std::string className_, std::string title_, WindowHandle parent_ = {},
                  int id_ = 0, bool visible_ = false)
        : className(std::move(className_)),
          title(std::move(title_)),
          parent(parent_),
          id(id_),
          visible(visible_) {}

    std::string className;
    std::string title;
    WindowHandle parent;   // None for a top-level window.
    int id = 0;            // Control id among the parent's children.
    bool visible = false;  // Shown (through ShowWindow) right after WM_CREATE.
};

// Creates a window owned by the calling thread and sends it WM_CREATE; a
// procedure answering -1 refuses the creation. A child window must be created
// on its parent's thread. Returns the handle, or none on failure. The window
// lives until DestroyWindow or until its thread ends; the procedure (and what
// it holds) is released then.
WindowHandle CreateWindow(const WindowOptions& options, WindowProcedure procedure);

// Owning thread: destroys the window and its children. The window gets
// WM_DESTROY, then each child (parents before children); then WM_NCDESTROY
// goes to the children and last to the window. Its timers stop, and a modal
// loop running for it ends. Fails on other threads and for dead handles.
bool DestroyWindow(WindowHandle hwnd);

// What a procedure does with messages it does not handle: WM_CLOSE destroys
// the window, WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, everything else answers 0.
LResult DefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);

// Changes the show state. The window gets WM_SHOWWINDOW when its visibility
// would change, then WM_WINDOWPOSCHANGING with a WINDOWPOS whose SWP_SHOWWINDOW
// or SWP_HIDEWINDOW flag the procedure may clear to refuse the change, then
// WM_WINDOWPOSCHANGED. Returns whether the window was visible before. The
// messages are sent, so calling it on another thread blocks until the owner
// has handled them.
bool ShowWindow(WindowHandle hwnd, int command);

bool IsWindow(WindowHandle hwnd);
// Visible: the window and all its parents are shown.
bool IsWindowVisible(WindowHandle hwnd);
bool IsIconic(WindowHandle hwnd);
WindowHandle GetParent(WindowHandle hwnd);
// The first child of the parent with that control id, or none.
WindowHandle GetDlgItem(WindowHandle parent, int id);
int GetDlgCtrlID(WindowHandle hwnd);
std::string GetWindowText(WindowHandle hwnd);
bool SetWindowText(WindowHandle hwnd, const std::string& text);
std::string GetClassName(WindowHandle hwnd);
// The id of the owning thread, or 0 for a dead handle.
ThreadId GetWindowThreadId(WindowHandle hwnd);

// The first top-level window (in creation order) whose class name and title
// are equal to those given; nullptr matches any. Searches this process.
WindowHandle FindWindow(const char* className, const char* title);

// Brings the window to the front: it becomes the foreground window of the
// session. Headless, this only records the choice (a display backend acts on
// it). Fails for a dead handle.
bool SetForegroundWindow(WindowHandle hwnd);
// The foreground window, or none once it is gone.
WindowHandle GetForegroundWindow();

// Owning thread: starts (or restarts) the window's timer with that id and
// period (at least 10 ms); WM_TIMER with wParam = id arrives through the
// queue. Returns the id, 0 on failure. A window of none makes a thread timer
// (id 0: a fresh id).
std::uint64_t SetTimer(WindowHandle hwnd, std::uint64_t id, std::uint32_t periodMs);
// Stops the timer; no WM_TIMER of it is read afterwards.
bool KillTimer(WindowHandle hwnd, std::uint64_t id);

// Owns a window: destroys it when the object goes (which must then happen on
// the window's owning thread; elsewhere the destroy fails and the window lives
// on until its thread ends).
class Window {
public:
    Window() = default;
    Window(const WindowOptions& options, WindowProcedure procedure);
    ~Window();
    Window(Window&& other) noexcept;
    Window& operator=(Window&& other) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle handle() const { return handle_; }
    explicit operator bool() const { return IsWindow(handle_); }

    // Destroys the window now (owning thread).
    void Destroy();
    // Gives up ownership without destroying the window.
    WindowHandle Release();

private:
    WindowHandle handle_;
};

}  // namespace zo
