#pragma once

#include <cstdint>

#include "picture/resample/Scanline.h"

namespace zo::resample {

// A picture the zoom reads from or writes to, row by row. Row 0 is the top
// row. A colour picture exchanges rows as red, green, blue, alpha bytes (four
// per pixel, scanline kind 4); a one-channel picture as one byte per pixel
// (kind 0).
class Pic {
public:
    virtual ~Pic() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // 1 for one channel, 4 for colour.
    virtual int channels() const = 0;

    // Reads pixels x0 .. x0 + count - 1 of row y; false when the row cannot be
    // delivered. The caller keeps the range inside the picture.
    [[nodiscard]] virtual bool ReadRow(int y, int x0, int count, uint8_t* out) = 0;
    [[nodiscard]] virtual bool WriteRow(int y, int x0, int count, const uint8_t* in) = 0;

    // Single-pixel access, as one channel value or as red, green, blue and
    // alpha; pictures that only move whole rows refuse it.
    [[nodiscard]] virtual bool ReadPixel(int x, int y, uint8_t* value);
    [[nodiscard]] virtual bool ReadPixelRgba(int x, int y, uint8_t* rgba);
    [[nodiscard]] virtual bool WritePixel(int x, int y, uint8_t value);
    [[nodiscard]] virtual bool WritePixelRgba(int x, int y, const uint8_t* rgba);

    // Finishes a picture being written (a file is written whole here); false
    // when it could not be.
    [[nodiscard]] virtual bool Close() { return true; }

    // Steps to the next frame of a picture that has several; false when there
    // is none.
    virtual bool NextFrame() { return false; }
};

// Reads `row.length()` pixels of row y, starting at x0, into a byte scanline
// (kind 0 or 4, matching the picture's channels). Another kind prints
// "scanline_read: bad scanline type" and fails.
[[nodiscard]] bool ScanlineRead(Pic& pic, int y, int x0, Scanline& row);
// Writes the scanline to row y from x0 on; "scanline_write: ..." for a bad kind.
[[nodiscard]] bool ScanlineWrite(Pic& pic, int y, int x0, const Scanline& row);

}  // namespace zo::resample
