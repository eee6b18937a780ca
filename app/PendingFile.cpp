/*
 * Creates a uniquely named file beside the target at construction, which the caller writes by
 * path. Commit copies the target's permission bits and renames the file over the target, and the
 * destructor deletes a file that was never committed.
 */
#include "app/PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/trace/Trace.h"

namespace zo {

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    std::string name = target_ + ".XXXXXX._tmp";
    // The 5 protects the ._tmp suffix while mkostemps fills in the six X characters.
    const int fd = mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0) {
        Trace("PendingFile: cannot create a file beside " + target_ + ": " + std::strerror(errno));
        return;
    }
    close(fd);
    temp_ = std::move(name);
}

PendingFile::~PendingFile() {
    if (!temp_.empty())
        unlink(temp_.c_str());
}

bool PendingFile::Commit() {
    if (temp_.empty())
        return false;
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0)
        chmod(temp_.c_str(), info.st_mode & 07777);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        Trace("PendingFile: cannot move " + temp_ + " to " + target_);
        return false;
    }
    // Cleared so that the destructor does not unlink the file now at the target's name.
    temp_.clear();
    return true;
}

}  // namespace zo
