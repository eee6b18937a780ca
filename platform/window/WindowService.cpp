/*
 * Sets up and uses the folder that all processes of one user share: it chooses and creates the
 * folder, claims a process tag, and reads and writes the files kept there. A tag is claimed by
 * holding an exclusive flock on that tag's lock file for the life of the process. Get runs Start
 * once; Start resolves the folder, claims the first free tag and sweeps whatever an earlier holder
 * of that tag left. Records are written through ReplaceFile, so readers only ever see whole files.
 * Before trusting another process's files, readers check that process's tag with TagAlive, which
 * sweeps any tag whose lock nobody holds.
 */
#include "platform/window/WindowService.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo::window_internal {

namespace {

// Paired with the "% kTagCount + 1" in Start, this keeps every claimed tag inside 1..4095.
constexpr std::uint32_t kTagCount = 4095;  // Tags 1..4095 fit the handle's upper 12 bits.

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// Creates each ancestor in turn, starting after the leading slash so the root is never made. For
// "/run/user/1000/vx4skype-windows/" it makes "/run", "/run/user", "/run/user/1000" and then the
// folder itself; levels that already exist are accepted. The final level is then checked by
// MakePrivateFolder.
bool MakeFolderTree(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            Trace("Window service: cannot create " + level + ": " + std::strerror(errno));
            return false;
        }
    }
    return MakePrivateFolder(path);
}

std::optional<std::string> ResolveFolder() {
    // A value is used only when it is an absolute path; a relative or empty value falls through to
    // the next choice.
    if (const char* chosen = std::getenv("VX4SKYPE_WINDOW_DIR"); chosen && chosen[0] == '/') {
        std::string folder = WithSlash(chosen);
        return MakeFolderTree(folder) ? std::optional(folder) : std::nullopt;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::string folder = WithSlash(runtime) + "vx4skype-windows/";
        return MakeFolderTree(folder) ? std::optional(folder) : std::nullopt;
    }
    // Here the two levels go through MakePrivateFolder directly rather than MakeFolderTree, so
    // /tmp itself is never created.
    const std::string base = "/tmp/vx4skype-" + std::to_string(geteuid());
    if (!MakePrivateFolder(base) || !MakePrivateFolder(base + "/windows")) {
        return std::nullopt;
    }
    return base + "/windows/";
}

// Every file of the folder is small (the message table, the largest, has at
// most 16,384 short lines); anything larger is refused rather than read.
constexpr std::size_t kMaxServiceFileBytes = 4u << 20;

bool ReadWholeFile(const std::string& path, std::string& out) {
    // O_NOFOLLOW makes the open fail on a symbolic link at the last path component.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    out.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Returns true only when end of file is reached. A read error, or a file that would grow
        // past the limit, returns false and may leave a partial result in out.
        if (got <= 0 || out.size() + static_cast<std::size_t>(got) > kMaxServiceFileBytes) {
            close(fd);
            return got == 0;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Readers never see a half-written file: the new contents go to a file of
// their own and replace the old one in one rename.
bool ReplaceFile(const std::string& folder, const std::string& name, std::string_view bytes) {
    // The temporary file name starts with a dot, so HandleOfRecordName skips it. The process id in
    // the name keeps two processes that write the same file from sharing one temporary.
    const std::string temporary = folder + "." + name + "." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Trace("Window service: cannot write " + temporary + ": " + std::strerror(errno));
        return false;
    }
    const bool written = WriteAll(fd, bytes);
    close(fd);
    if (!written || rename(temporary.c_str(), (folder + name).c_str()) != 0) {
        Trace("Window service: cannot replace " + folder + name);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // The whole text must be a number: "12x" leaves stop short of end and is refused, and so is
    // empty text.
    return error == std::errc() && stop == end;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        // Keeps "." and "..", but neither starts with "w-" or "s-", so no caller acts on them.
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

std::optional<WindowHandle> HandleOfRecordName(std::string_view name) {
    if (!name.starts_with("w-")) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // Hex, matching RecordName: "w-00300007" gives 0x00300007. A handle of 0 is refused.
    if (!ParseNumber(name.substr(2), value, 16) || value == 0) {
        return std::nullopt;
    }
    return WindowHandle(value);
}

std::uint32_t TagOf(WindowHandle hwnd) {
    return hwnd.value() >> 20;
}

}  // namespace

std::string RecordName(WindowHandle hwnd) {
    char name[16];
    // Eight hex digits with zero padding: 0x00300007 gives "w-00300007".
    std::snprintf(name, sizeof name, "w-%08x", hwnd.value());
    return name;
}

std::string SocketName(std::uint32_t tag, ThreadId thread) {
    return "s-" + std::to_string(tag) + "-" + std::to_string(thread);
}

void SweepTag(const std::string& folder, std::uint32_t tag) {
    const std::string socketPrefix = "s-" + std::to_string(tag) + "-";
    for (const std::string& name : FolderEntries(folder)) {
        auto handle = HandleOfRecordName(name);
        // Removes record files whose handle carries the tag, and socket files named with the tag,
        // such as "s-3-1234" for tag 3.
        if ((handle && TagOf(*handle) == tag) || name.starts_with(socketPrefix)) {
            unlink((folder + name).c_str());
        }
    }
}

WindowService::WindowService(std::string folder, std::uint32_t tag, int tagLock)
    : folder_(std::move(folder)), tag_(tag), tagLock_(tagLock) {}

WindowService* WindowService::Get() {
    // Set up once and kept for the life of the process: the tag lock must stay
    // held while any handle of this process may be in use.
    static WindowService* const service = Start();
    return service;
}

WindowService* WindowService::Start() {
    const auto folder = ResolveFolder();
    if (!folder) {
        Trace("Window service unavailable: windows are seen by this process only");
        return nullptr;
    }
    // The probe starts at a slot taken from the process id and wraps around. Tag = (first + i) %
    // 4095 + 1, so a process id of 8190 starts at tag 1, and the loop visits every tag 1..4095
    // once.
    const std::uint32_t first = static_cast<std::uint32_t>(getpid()) % kTagCount;
    for (std::uint32_t i = 0; i < kTagCount; ++i) {
        const std::uint32_t tag = (first + i) % kTagCount + 1;
        const std::string lockPath = *folder + "tag-" + std::to_string(tag) + ".lock";
        const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            Trace("Window service: cannot open " + lockPath + ": " + std::strerror(errno));
            return nullptr;
        }
        // Non-blocking: a tag held by another process is skipped at once instead of waiting for
        // it.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            SweepTag(*folder, tag);
            // The descriptor is kept open: closing it would release the flock and let another
            // process claim the tag.
            return new WindowService(*folder, tag, fd);
        }
        close(fd);
    }
    Trace("Window service: every process tag is taken");
    return nullptr;
}

bool WindowService::TagAlive(std::uint32_t tag) {
    if (tag == tag_) {
        return true;
    }
    const std::string lockPath = folder_ + "tag-" + std::to_string(tag) + ".lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    // No lock file means the tag was never claimed in this folder, so nothing of it can be alive.
    if (fd < 0) {
        return false;
    }
    bool alive = true;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds the tag: what it left behind is stale. Holding the lock
        // keeps a new claimer out while the leftovers go.
        alive = false;
        SweepTag(folder_, tag);
        flock(fd, LOCK_UN);
    }
    close(fd);
    return alive;
}

void WindowService::Publish(const PublishedWindow& window) {
    ReplaceFile(folder_, RecordName(window.handle), EncodeWindowRecord(window));
}

void WindowService::Unpublish(WindowHandle hwnd) {
    unlink(PathOf(RecordName(hwnd)).c_str());
}

std::optional<PublishedWindow> WindowService::Read(WindowHandle hwnd) {
    std::string bytes;
    if (!ReadWholeFile(PathOf(RecordName(hwnd)), bytes)) {
        return std::nullopt;
    }
    auto window = DecodeWindowRecord(bytes);
    // Checking the handle inside the record guards against a file whose name and contents
    // disagree. The tag check keeps out records left by a process that has died.
    if (!window || window->handle != hwnd || !TagAlive(TagOf(hwnd))) {
        return std::nullopt;
    }
    return window;
}

std::vector<PublishedWindow> WindowService::OtherProcessesWindows() {
    std::vector<PublishedWindow> windows;
    std::map<std::uint32_t, bool> alive;
    for (const std::string& name : FolderEntries(folder_)) {
        auto handle = HandleOfRecordName(name);
        if (!handle || TagOf(*handle) == tag_) {
            continue;
        }
        // TagAlive is called once per tag in each call, however many records that tag has.
        auto [entry, added] = alive.try_emplace(TagOf(*handle), false);
        if (added) {
            entry->second = TagAlive(entry->first);
        }
        std::string bytes;
        if (!entry->second || !ReadWholeFile(folder_ + name, bytes)) {
            continue;
        }
        // A record is skipped when its contents do not match its file name.
        if (auto window = DecodeWindowRecord(bytes); window && window->handle == *handle) {
            windows.push_back(std::move(*window));
        }
    }
    std::sort(windows.begin(), windows.end(),
              [](const auto& left, const auto& right) { return left.stamp < right.stamp; });
    return windows;
}

std::uint32_t WindowService::RegisterMessage(const std::string& foldedName, std::uint32_t first,
                                             std::uint32_t last) {
    // The table is line-based, so a name containing a newline could not be stored as one entry.
    if (foldedName.find('\n') != std::string::npos) {
        return 0;
    }
    const std::string path = PathOf("messages");
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A blocking lock: concurrent registrations from several processes take turns, so two names
    // never get the same number.
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        Trace("Window service: cannot use " + path + ": " + std::strerror(errno));
        if (fd >= 0) {
            close(fd);
        }
        return 0;
    }
    std::string table;
    // Reads through a second descriptor while the lock on fd is held; a missing table reads as
    // empty.
    ReadWholeFile(path, table);
    std::uint32_t number = 0;
    // An empty table gives first as the new number: with first 0xC000, highest starts at 0xBFFF.
    std::uint32_t highest = first - 1;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        std::uint32_t value = 0;
        // Lines without a space or with a non-numeric first field are skipped.
        if (space == std::string::npos || !ParseNumber(line.substr(0, space), value)) {
            continue;
        }
        // Only lines read before a match update the highest number; that is enough, because the
        // highest is used only when the name was not found.
        highest = std::max(highest, value);
        if (line.compare(space + 1, std::string::npos, foldedName) == 0) {
            number = value;
            break;
        }
    }
    // When the name was not found and the table has reached last, the result stays 0.
    if (number == 0 && highest < last) {
        number = highest + 1;
        // Appends to the end of the file, after the lines read above.
        lseek(fd, 0, SEEK_END);
        if (!WriteAll(fd, std::to_string(number) + " " + foldedName + "\n")) {
            Trace("Window service: cannot add to " + path);
            number = 0;
        }
    }
    close(fd);  // Releases the lock.
    return number;
}

void WindowService::SetForeground(WindowHandle hwnd) {
    ReplaceFile(folder_, "foreground", std::to_string(hwnd.value()));
}

WindowHandle WindowService::Foreground() {
    std::string text;
    std::uint32_t value = 0;
    // A missing or unreadable file gives the empty handle.
    if (!ReadWholeFile(PathOf("foreground"), text) || !ParseNumber(text, value)) {
        return {};
    }
    return WindowHandle(value);
}

}  // namespace zo::window_internal
