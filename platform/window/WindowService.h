#pragma once

// Internal to platform/window: the part of the user's session that every
// process of the user shares through the window-service folder.
//
// The folder is $VX4SKYPE_WINDOW_DIR when that is set (tests give each run its
// own), else $XDG_RUNTIME_DIR/vx4skype-windows/, else
// /tmp/vx4skype-<uid>/windows/. It is private to the user (mode 0700); a
// folder there that is a link, another user's, or open to others is refused
// (MakePrivateFolder), and the service is then unavailable. It holds:
//   tag-<n>.lock     one per process tag; a live process holds an exclusive
//                    flock on its own, so a tag whose lock can be taken
//                    belongs to a process that is gone and may be claimed
//                    again;
//   w-<handle>       one record per published top-level window (class, title,
//                    visibility, creation stamp, and the socket of its
//                    thread), replaced atomically on every change;
//   s-<tag>-<thread> the listening socket of a thread that owns published
//                    windows (see RemoteTransport.h);
//   messages         the registered window messages of the session, one
//                    "number name" line each, changed under an flock;
//   foreground       the handle of the session's foreground window.
// Records and sockets of a process that died without removing them are swept
// by whoever meets them first while holding that process's tag lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/thread/Message.h"
#include "platform/window/PublishedWindow.h"

namespace zo::window_internal {

class WindowService {
public:
    // The service of this process, set up on first use: the folder made and a
    // process tag claimed. Null when the folder cannot be used (the process
    // then lives on its own, with a trace line saying why). Any thread.
    static WindowService* Get();

    const std::string& folder() const { return folder_; }
    std::uint32_t tag() const { return tag_; }

    // Writes or replaces the record of one of this process's windows.
    void Publish(const PublishedWindow& window);
    void Unpublish(WindowHandle hwnd);

    // The record of another process's window, when that window is published
    // and its process is alive.
    std::optional<PublishedWindow> Read(WindowHandle hwnd);
    // Every live top-level window of the other processes, oldest first.
    std::vector<PublishedWindow> OtherProcessesWindows();

    // The session-wide number of a registered message name (already folded to
    // one letter case), or 0 when the table cannot be read or is full.
    std::uint32_t RegisterMessage(const std::string& foldedName, std::uint32_t first,
                                  std::uint32_t last);

    void SetForeground(WindowHandle hwnd);
    WindowHandle Foreground();

    // Full path of a file in the folder.
    std::string PathOf(std::string_view name) const { return folder_ + std::string(name); }

private:
    WindowService(std::string folder, std::uint32_t tag, int tagLock);
    static WindowService* Start();

    // Whether the process that holds the tag is alive; sweeps what a dead one
    // left behind.
    bool TagAlive(std::uint32_t tag);

    const std::string folder_;
    const std::uint32_t tag_;
    const int tagLock_;  // Held for the life of the process.
};

// File names of the folder's entries.
std::string RecordName(WindowHandle hwnd);
std::string SocketName(std::uint32_t tag, ThreadId thread);

// Removes this process's records of the given tag and its sockets (a process
// that claims a tag clears what an earlier holder left).
void SweepTag(const std::string& folder, std::uint32_t tag);

}  // namespace zo::window_internal
