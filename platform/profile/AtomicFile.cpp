/*
 * Reads a whole file while telling a missing file apart from one that exists but cannot be read,
 * and replaces a file by writing a temporary file beside it, flushing it, renaming it over the
 * target and then flushing the folder. FileDescriptor owns each descriptor, so every early return
 * closes it. WriteAll keeps calling write until every byte is out. TraceFailure turns the step
 * that failed, the path and a saved error number into one trace line.
 */
#include "platform/profile/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Closes the descriptor when the scope ends, whatever path leaves it.
class FileDescriptor {
public:
    // Takes ownership of `fd`; a negative value, such as the -1 of a failed open passed in
    // directly, means nothing is held and the destructor does nothing.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded; a delayed write error of
    // some file systems only shows up here.
    bool close() {
        // fd_ becomes -1 before ::close runs, so the destructor never closes this descriptor a
        // second time, even when this close fails.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The error number is passed in rather than read from errno, because the caller may call unlink in
// between, which can change errno.
void TraceFailure(std::string_view what, const std::string& path, int error) {
    std::string line = "WriteFileAtomically: ";
    line += what;
    line += " failed for ";
    line += path;
    line += ": ";
    line += std::strerror(error);
    Trace(line);
}

// One write may take fewer bytes than offered, so the view is advanced by what was written and the
// loop goes on. EINTR retries; any other error returns false and leaves errno for the caller to
// report.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

}  // namespace

FileReadResult ReadWholeFile(const std::string& path, std::string& content) {
    content.clear();
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // Only ENOENT and ENOTDIR count as Missing; any other open error, such as EACCES, is
        // Failed, so a writer refuses to replace the file.
        return errno == ENOENT || errno == ENOTDIR ? FileReadResult::Missing
                                                   : FileReadResult::Failed;
    }
    struct stat info {};
    // Opening a folder read-only can succeed, so S_ISREG is what turns a folder or device at the
    // path into Failed rather than a file that reads as empty.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return FileReadResult::Failed;
    }
    char chunk[16384];
    for (;;) {
        ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes from earlier chunks are dropped so that a failed read never hands back partial
            // content.
            content.clear();
            return FileReadResult::Failed;
        }
        if (got == 0) {
            return FileReadResult::Ok;
        }
        content.append(chunk, static_cast<size_t>(got));
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view content) {
    // For "a/b.ini", slash is 1, folder is "a/" and name is "b.ini". For "b.ini", folder is "."
    // and name is the whole path. For "a/", name is empty and the write is refused.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        TraceFailure("naming the file", path, EISDIR);
        return false;
    }
    // The temporary file sits in the target's own folder so that the rename stays on one file
    // system. "a/b.ini" gives "a/.b.ini.tmp-XXXXXX", and "b.ini" gives ".b.ini.tmp-XXXXXX".
    std::string temporary =
        (slash == std::string::npos ? std::string() : folder) + "." + name + ".tmp-XXXXXX";
    // mkostemp replaces the X's in place, so it needs a writable, NUL-terminated copy instead of
    // the string's own buffer.
    std::vector<char> templateName(temporary.begin(), temporary.end());
    templateName.push_back('\0');

    FileDescriptor file(::mkostemp(templateName.data(), O_CLOEXEC));
    if (file.get() < 0) {
        TraceFailure("creating the temporary file", path, errno);
        return false;
    }
    // The generated name is copied back so that the later rename and unlink use the file that was
    // actually created.
    temporary.assign(templateName.data());

    struct stat old {};
    // mkostemp creates the file as 0600, so fchmod sets the mode explicitly. The mask 07777 keeps
    // the old file's permission bits together with its setuid, setgid and sticky bits.
    mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // The chain stops at the first failing step and records its name; all failures then share one
    // cleanup path.
    const char* step = nullptr;
    if (::fchmod(file.get(), mode) != 0) {
        step = "setting the permissions";
    } else if (!WriteAll(file.get(), content)) {
        step = "writing";
    } else if (::fsync(file.get()) != 0) {
        step = "flushing";
    } else if (!file.close()) {
        step = "closing";
    } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
        step = "renaming";
    }
    if (step != nullptr) {
        // errno is saved before unlink, which could overwrite it.
        int error = errno;
        ::unlink(temporary.c_str());
        TraceFailure(step, path, error);
        return false;
    }

    // The rename is durable only once the folder's own entry list reaches the disk.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened or flushed does not change the result, because the rename has
    // already replaced the file.
    if (directory.get() >= 0) {
        ::fsync(directory.get());
    }
    return true;
}

}  // namespace zo
