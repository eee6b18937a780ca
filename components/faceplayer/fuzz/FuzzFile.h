#pragma once

// The readers take files by path: each input goes into one file in a private
// folder, rewritten for every input; the folder goes when the fuzzer ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/TempFolder.h"

namespace zo::fuzz {

class FuzzFile {
public:
    explicit FuzzFile(const std::string& prefix) : folder_(prefix) {}

    const std::string& path() const { return path_; }

    void Write(const uint8_t* data, std::size_t size) const {
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
            std::abort();
        }
    }

private:
    zo::testing::TempFolder folder_;
    std::string path_ = folder_.File("input");
};

}  // namespace zo::fuzz
