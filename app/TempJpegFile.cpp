/*
 * Makes a pair of files in a private folder. mkostemps reserves a unique ".tmp" name, and then the
 * ".jpg" with the same stem is opened exclusively; this is retried up to 16 times while that name
 * already exists. The object keeps the ".jpg" descriptor: Write rewrites the file in place, and
 * the destructor closes the descriptor and then deletes both files.
 */
#include "app/TempJpegFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {

TempJpegFile::TempJpegFile() {
    const std::string temp = UserTempFolder();
    const std::string folder = temp + "ZOTMP";
    if (temp.empty() || !MakePrivateFolder(folder)) {
        Trace("TempJpegFile: no private folder for temporary pictures");
        return;
    }
    // The ".tmp" name is unique when it is made; the ".jpg" beside it is made
    // exclusively as well, and a name somebody already holds costs one more try.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = folder + "/ZoTJMXXXXXX.tmp";
        // The suffix length 4 keeps ".tmp" fixed while the six X's before it are replaced. The
        // descriptor is closed at once because only the name is needed.
        const int reservedFd = mkostemps(name.data(), 4, O_CLOEXEC);
        if (reservedFd < 0) {
            Trace("TempJpegFile: cannot reserve a name in " + folder + ": " + std::strerror(errno));
            return;
        }
        close(reservedFd);
        std::string jpeg = name.substr(0, name.size() - 4) + ".jpg";
        const int fd = open(jpeg.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            reserved_ = std::move(name);
            jpeg_ = std::move(jpeg);
            jpegFd_ = fd;
            return;
        }
        const int error = errno;
        // The reserved ".tmp" is removed on failure, so neither a retry nor an early return leaves
        // it behind.
        unlink(name.c_str());
        if (error != EEXIST) {
            Trace("TempJpegFile: cannot create " + jpeg + ": " + std::strerror(error));
            return;
        }
    }
    Trace("TempJpegFile: every name tried in " + folder + " was taken");
}

TempJpegFile::~TempJpegFile() {
    if (!valid()) {
        return;
    }
    close(jpegFd_);
    unlink(jpeg_.c_str());
    unlink(reserved_.c_str());
}

bool TempJpegFile::Write(const std::vector<uint8_t>& bytes) {
    // Truncating first means a shorter write leaves none of the old bytes. pwrite at explicit
    // offsets does not depend on the descriptor's file position.
    if (!valid() || ftruncate(jpegFd_, 0) != 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            pwrite(jpegFd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace zo
