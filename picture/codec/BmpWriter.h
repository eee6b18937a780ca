#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/resample/Pic.h"

namespace zo::codec {

// Writes an uncompressed BMP of 24 bits (blue, green, red) or 32 bits (blue,
// green, red, alpha), bottom-up, from rows given as red, green, blue, alpha.
// Rows may come in any order; the file is written whole by Close().
class BmpWriter final : public resample::Pic {
public:
    // Null when the size or depth cannot be written.
    static std::unique_ptr<BmpWriter> Create(const std::string& name, int width, int height,
                                             int bitCount);
    // Writes the file if Close() has not; a failure then only reaches the trace.
    ~BmpWriter() override;
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;

    int width() const override { return width_; }
    int height() const override { return height_; }
    int channels() const override { return 4; }

    bool ReadRow(int, int, int, uint8_t*) override { return false; }
    bool WriteRow(int y, int x0, int count, const uint8_t* in) override;

    bool ReadPixel(int x, int y, uint8_t* value) override;
    bool ReadPixelRgba(int x, int y, uint8_t* rgba) override;
    bool WritePixel(int x, int y, uint8_t value) override;
    bool WritePixelRgba(int x, int y, const uint8_t* rgba) override;

    // Writes the file to its name, or to standard output for "-.bmp"; false
    // (with a message on the error stream) when it cannot.
    [[nodiscard]] bool Close() override;

    // The whole file as it will be written.
    std::vector<uint8_t> Encode() const;

private:
    BmpWriter() = default;

    std::string name_;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 24;
    int rowBytes_ = 0;
    std::vector<uint8_t> rows_;  // file rows, bottom row first
    bool closed_ = false;
};

}  // namespace zo::codec
