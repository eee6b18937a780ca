/*
 * Gives every picture single-pixel accessors that refuse by default. ScanlineRead and
 * ScanlineWrite check a scanline's kind and range before forwarding to the picture's ReadRow or
 * WriteRow.
 */
#include "picture/resample/Pic.h"

#include <cstdio>

namespace zo::resample {

bool Pic::ReadPixel(int, int, uint8_t*) {
    return false;
}

bool Pic::ReadPixelRgba(int, int, uint8_t*) {
    return false;
}

bool Pic::WritePixel(int, int, uint8_t) {
    return false;
}

bool Pic::WritePixelRgba(int, int, const uint8_t*) {
    return false;
}

namespace {

bool RowKindFits(const Pic& pic, const Scanline& row, const char* operation) {
    const int kind = row.kind();
    // Only byte kinds print a message. A byte kind whose channel count differs from the picture's
    // fails silently.
    if (kind != kScanByte && kind != kScanByte4) {
        std::fprintf(stderr, "scanline_%s: bad scanline type: %d\n", operation, kind);
        return false;
    }
    return ScanlineChannels(kind) == pic.channels();
}

bool RowRangeFits(const Pic& pic, int y, int x0, const Scanline& row) {
    // Comparing length with width - x0 avoids overflow in x0 + length.
    return y >= 0 && y < pic.height() && x0 >= 0 && row.length() <= pic.width() - x0;
}

}  // namespace

bool ScanlineRead(Pic& pic, int y, int x0, Scanline& row) {
    if (!RowKindFits(pic, row, "read") || !RowRangeFits(pic, y, x0, row)) {
        return false;
    }
    return pic.ReadRow(y, x0, row.length(), row.bytes());
}

bool ScanlineWrite(Pic& pic, int y, int x0, const Scanline& row) {
    if (!RowKindFits(pic, row, "write") || !RowRangeFits(pic, y, x0, row)) {
        return false;
    }
    return pic.WriteRow(y, x0, row.length(), row.bytes());
}

}  // namespace zo::resample
