#include "platform/sync/SharedSection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/trace/Trace.h"

namespace zo {
namespace {

int Flock(int fd, int operation) {
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

void TraceError(const std::string& what, const std::string& name) {
    Trace("SharedSection " + name + ": " + what + ": " + std::strerror(errno));
}

// How long an attach or detach waits for the gate. Holders keep it for a few
// system calls, so running out means the gate is stuck, not busy.
constexpr auto kGateWait = std::chrono::seconds(2);

// Opens a shared-memory object of this user's own: made exclusively when it
// is missing, otherwise accepted only when it is owned by this user and
// nobody else has any access, so an object another user planted under the
// name (or a link in its place) is refused, never used. -1 (traced) when it
// cannot be had.
int OpenOwnObject(const std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) {
                TraceError("cannot create", name);
            }
            return fd;
        }
        fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == ENOENT) {
                continue;  // removed by its last user in between: make it anew
            }
            TraceError("cannot open", name);
            return -1;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
            (info.st_mode & 077) != 0) {
            Trace("SharedSection " + name +
                  ": refused: it belongs to another user or others can reach it");
            close(fd);
            return -1;
        }
        return fd;
    }
    Trace("SharedSection " + name + ": keeps disappearing");
    return -1;
}

// Takes an exclusive lock, waiting at most kGateWait.
bool LockWithin(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kGateWait;
    for (;;) {
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The gate serialises attach and detach of one section. The last process to
// detach removes it while holding it; a process that was waiting for it then
// holds a lock on a removed object, notices, and takes the new one.
class Gate {
public:
    explicit Gate(const std::string& objectName) : name_(objectName + ".gate") {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            int fd = OpenOwnObject(name_);
            if (fd < 0) {
                return;
            }
            if (!LockWithin(fd)) {
                Trace("SharedSection " + name_ + ": held by another process for too long");
                close(fd);
                return;
            }
            if (StillNamed(fd)) {
                fd_ = fd;
            } else {
                close(fd);
            }
        }
    }
    ~Gate() {
        if (fd_ >= 0) {
            close(fd_);  // drops the lock
        }
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    bool Held() const { return fd_ >= 0; }
    void Remove() { shm_unlink(name_.c_str()); }

private:
    bool StillNamed(int fd) const {
        int current = shm_open(name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (current < 0) {
            return false;
        }
        struct stat held {};
        struct stat named {};
        bool same = fstat(fd, &held) == 0 && fstat(current, &named) == 0 &&
                    held.st_ino == named.st_ino && held.st_dev == named.st_dev;
        close(current);
        return same;
    }

    std::string name_;
    int fd_ = -1;
};

}  // namespace

std::string SharedSection::ObjectName(std::string_view name) {
    std::string object = "/zo-" + std::to_string(getuid()) + "-";
    for (char c : name) {
        object += c == '/' ? '_' : c;
    }
    return object;
}

std::unique_ptr<SharedSection> SharedSection::Attach(std::string_view name, size_t size,
                                                     const Initialiser& initialise) {
    std::string objectName = ObjectName(name);
    if (size == 0) {
        return nullptr;
    }
    Gate gate(objectName);
    if (!gate.Held()) {
        return nullptr;
    }
    int fd = OpenOwnObject(objectName);
    if (fd < 0) {
        return nullptr;
    }
    // Nobody else attached (or everybody who was has died): start afresh.
    bool alone = Flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (alone && (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        TraceError("cannot size", objectName);
        close(fd);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || static_cast<size_t>(info.st_size) != size) {
        Trace("SharedSection " + objectName + ": exists with another size");
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        TraceError("cannot map", objectName);
        close(fd);
        return nullptr;
    }
    if (alone && initialise) {
        initialise(data, size);
    }
    // Converting the exclusive lock is safe: only a holder of the gate ever
    // asks for it.
    if (Flock(fd, LOCK_SH) != 0) {
        TraceError("cannot mark the attach", objectName);
        munmap(data, size);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<SharedSection>(
        new SharedSection(std::move(objectName), fd, data, size, alone));
}

SharedSection::SharedSection(std::string objectName, int fd, void* data, size_t size,
                             bool initialised)
    : objectName_(std::move(objectName)),
      fd_(fd),
      data_(data),
      size_(size),
      initialised_(initialised) {}

bool SharedSection::Intact() const {
    // The object's end, as its size: the camera asks several times for each
    // picture, and a seek costs the kernel less than a whole status record.
    // Nothing reads or writes through the descriptor, so its offset is free.
    const off_t end = lseek(fd_, 0, SEEK_END);
    if (end < static_cast<off_t>(size_)) {
        Trace("SharedSection " + objectName_ + ": shortened under its users; not touched");
        return false;
    }
    return true;
}

SharedSection::~SharedSection() {
    Gate gate(objectName_);
    munmap(data_, size_);
    if (gate.Held() && Flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        // The last one out removes the section; the next attach makes it anew.
        shm_unlink(objectName_.c_str());
        gate.Remove();
    }
    close(fd_);
}

}  // namespace zo
