#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zo::testing {

// A private folder for one test: made fresh (mode 0700, a unique name under the
// system's temporary folder) and removed with everything in it when the object
// goes. Tests that run side by side, in one process or many, never share one.
class TempFolder {
public:
    // The folder's name starts with `prefix`; throws when it cannot be made,
    // which fails the test that asked for it.
    explicit TempFolder(std::string_view prefix = "zo-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string File(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// The names of the entries in `folder`, sorted; none when it cannot be read.
std::vector<std::string> FileNamesIn(const std::filesystem::path& folder);

}  // namespace zo::testing
