#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/registry/HiveTree.h"

namespace zo {

// One hive kept in one file, shared by every process of the user.
//
// Every change runs under an exclusive lock of the companion file "<file>.lock"
// (flock), re-reads the hive file under that lock, applies the change and replaces the
// file atomically, so two processes that change the hive at the same time both keep
// their change. Reads take no lock: the file is only ever replaced whole, so a reader
// sees one complete version.
//
// A hive file that cannot be parsed is renamed to "<file>.corrupt-<seconds since
// 1970>" (with "-2", "-3", ... if that name is taken), a trace line says so, and the
// hive starts empty. A hive file that exists but cannot be read makes every change fail
// with CantWrite, so that it is never replaced unseen.
//
// The object may be used from any thread.
class HiveFile {
public:
    HiveFile(std::string folder, std::string fileName);
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    // Calls `read` with the hive's current content.
    RegStatus Read(const std::function<RegStatus(const RegistryNode&)>& read);

    // Calls `change` with the hive's current content, under the lock. When it returns
    // Success and sets `changed`, the hive file is replaced; a failure to do so is
    // CantWrite and the change is dropped.
    RegStatus Modify(const std::function<RegStatus(RegistryNode&, bool& changed)>& change);

    const std::string& path() const { return path_; }

private:
    enum class Load { Ok, Unreadable, Corrupt };
    // Brings root_ up to date with the file (empty for Unreadable and Corrupt); the
    // caller holds mutex_, and for `mayRepair` also the file lock, which setting a
    // corrupt file aside requires. Corrupt remains only when that failed.
    Load Refresh(bool mayRepair);
    bool SetAside();

    std::string folder_;
    std::string path_;
    std::mutex mutex_;
    std::string text_;  // the file content root_ was parsed from
    bool loaded_ = false;
    RegistryNode root_;
};

}  // namespace zo
