#include "app/PendingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/trace/Trace.h"

namespace zo {

PendingFile::PendingFile(std::string target)
    : target_(std::move(target)), temp_(target_ + "._tmp") {}

PendingFile::~PendingFile() {
    if (owned_)
        unlink(temp_.c_str());
}

bool PendingFile::Commit() {
    if (!owned_)
        return false;
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0)
        chmod(temp_.c_str(), info.st_mode & 07777);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        Trace("PendingFile: cannot move " + temp_ + " to " + target_);
        return false;
    }
    owned_ = false;
    return true;
}

}  // namespace zo
