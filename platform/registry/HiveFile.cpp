#include "platform/registry/HiveFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/profile/AtomicFile.h"
#include "platform/profile/FileLock.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Creates every missing level of an absolute folder path.
bool CreateFolderPath(const std::string& folder) {
    // The search starts at index 1 so the leading slash of an absolute path yields no empty
    // prefix. For "/a/b/c" it creates "/a" and "/a/b" and ignores their results; only the result
    // for the full path counts.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        CreateFolder(folder.substr(0, slash));
    }
    return CreateFolder(folder);
}

}  // namespace

HiveFile::HiveFile(std::string folder, std::string fileName)
    : folder_(std::move(folder)), path_(folder_ + fileName) {}

HiveFile::Load HiveFile::Refresh(bool mayRepair) {
    std::string text;
    // A missing file reads as empty text, which ParseHive accepts as an empty hive. A read failure
    // drops the cached tree, so no later call reuses stale content.
    switch (ReadWholeFile(path_, text)) {
        case FileReadResult::Missing:
            text.clear();
            break;
        case FileReadResult::Failed:
            root_ = RegistryNode();
            loaded_ = false;
            return Load::Unreadable;
        case FileReadResult::Ok:
            break;
    }
    // This skips the reparse when the file is unchanged. loaded_ is false at first and after every
    // failure, so a matching text_ counts only after a successful parse.
    if (loaded_ && text == text_) {
        return Load::Ok;
    }
    std::optional<RegistryNode> root = ParseHive(text);
    if (!root) {
        root_ = RegistryNode();
        loaded_ = false;
        // Without mayRepair, or when the rename fails, the caller gets Corrupt with an empty root_
        // and the file left in place.
        if (!mayRepair || !SetAside()) {
            return Load::Corrupt;
        }
        text.clear();  // the file is gone now: the hive is empty
        root = RegistryNode();
    }
    root_ = std::move(*root);
    text_ = std::move(text);
    loaded_ = true;
    return Load::Ok;
}

bool HiveFile::SetAside() {
    // The copy is named after the current time in seconds. If that name exists, base-2, base-3 and
    // so on are tried until one is free.
    std::string base = path_ + ".corrupt-" + std::to_string(std::time(nullptr));
    std::string target = base;
    for (int attempt = 2; ::access(target.c_str(), F_OK) == 0; ++attempt) {
        target = base + "-" + std::to_string(attempt);
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        Trace("Registry: hive " + path_ +
              " cannot be parsed and cannot be set aside: " + std::strerror(errno));
        return false;
    }
    Trace("Registry: hive " + path_ + " cannot be parsed; kept as " + target +
          "; the hive starts empty");
    return true;
}

RegStatus HiveFile::Read(const std::function<RegStatus(const RegistryNode&)>& read) {
    std::lock_guard guard(mutex_);
    // The ordinary read takes no file lock; only a corrupt file makes Read take it and retry with
    // repair. If the lock cannot be held, root_ stays empty and `read` still runs on it.
    if (Refresh(false) == Load::Corrupt) {
        // Set it aside under the lock, unless a writer replaced it with a good version
        // meanwhile, which Refresh sees under the lock.
        FileLock lock(path_ + ".lock");
        if (lock.held()) {
            Refresh(true);
        }
    }
    return read(root_);
}

RegStatus HiveFile::Modify(const std::function<RegStatus(RegistryNode&, bool& changed)>& change) {
    std::lock_guard guard(mutex_);
    // folder_ ends with '/', as Registry builds it, so that slash is cut before the levels are
    // created.
    if (!CreateFolderPath(folder_.substr(0, folder_.size() - 1))) {
        Trace("Registry: cannot create the folder " + folder_);
        return RegStatus::CantWrite;
    }
    FileLock lock(path_ + ".lock");
    if (!lock.held()) {
        Trace("Registry: cannot lock " + path_ + ": " + std::strerror(errno));
        return RegStatus::CantWrite;
    }
    // Unreadable, or Corrupt that could not be set aside, refuses the change, so a file that could
    // not be read is never overwritten.
    if (Refresh(true) != Load::Ok) {
        Trace("Registry: cannot read " + path_ + "; the change is refused");
        return RegStatus::CantWrite;
    }
    bool changed = false;
    RegStatus status = change(root_, changed);
    // A failing or no-op change writes nothing and leaves text_ as it was.
    if (status != RegStatus::Success || !changed) {
        return status;
    }
    std::string text = SerializeHive(root_);
    if (!WriteFileAtomically(path_, text)) {
        loaded_ = false;  // root_ holds a change the file does not: read it again
        return RegStatus::CantWrite;
    }
    // text_ now matches the file, so the next Refresh finds it unchanged and keeps root_ without
    // reparsing.
    text_ = std::move(text);
    return RegStatus::Success;
}

}  // namespace zo
