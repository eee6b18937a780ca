#pragma once

#include <string>

namespace zo {

// An exclusive lock between processes (and between threads, each taking its own
// FileLock) on a lock file of its own, held for the lock's lifetime. Files that are
// replaced by renaming cannot carry the lock themselves: a writer that opened the old
// file would not exclude one that opened the new. The lock file is created when
// missing and left in place.
class FileLock {
public:
    // Waits until the lock is held; held() is false when the lock file cannot be
    // opened or locked.
    explicit FileLock(const std::string& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace zo
