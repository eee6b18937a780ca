#pragma once

#include <string>

namespace zo {

// A file written beside its final name and moved into place only when it is
// complete, so that a reader never sees a partial file and a failure leaves
// whatever had the final name before untouched. The file is made at
// construction under a fresh name (final name + ".XXXXXX._tmp"), exclusively
// and readable by the user only, so a name somebody planted beside the target
// is never opened.
class PendingFile {
public:
    explicit PendingFile(std::string target);
    // Deletes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The temporary file's path; empty when it could not be made (traced).
    const std::string& path() const { return temp_; }
    // Moves the temporary file over the target, keeping the target's
    // permissions when it existed.
    [[nodiscard]] bool Commit();

private:
    std::string target_;
    std::string temp_;
};

}  // namespace zo
