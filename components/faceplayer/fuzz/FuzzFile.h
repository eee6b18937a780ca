#pragma once

// The readers take files by path: each input goes into one private file,
// rewritten for every input and removed when the fuzzer ends.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zo::fuzz {

class FuzzFile {
public:
    explicit FuzzFile(const std::string& prefix) {
        std::string name = "/tmp/" + prefix + "XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        path_ = name;
    }
    ~FuzzFile() { std::remove(path_.c_str()); }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    const std::string& path() const { return path_; }

    void Write(const uint8_t* data, std::size_t size) const {
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
            std::abort();
        }
    }

private:
    std::string path_;
};

}  // namespace zo::fuzz
