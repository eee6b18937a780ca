#pragma once

#include <string>

namespace zo {

// A file written beside its final name (final name + "._tmp") and moved into
// place only when it is complete, so that a reader never sees a partial file
// and a failure leaves whatever had the final name before untouched.
class PendingFile {
public:
    explicit PendingFile(std::string target);
    // Deletes the temporary file unless it was committed; only a file that
    // this object was told it owns (Own) is ever deleted.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return temp_; }
    // The temporary file now exists and is ours to delete.
    void Own() { owned_ = true; }
    // Moves the temporary file over the target, keeping the target's
    // permissions when it existed.
    [[nodiscard]] bool Commit();

private:
    std::string target_;
    std::string temp_;
    bool owned_ = false;
};

}  // namespace zo
