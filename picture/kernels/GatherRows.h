#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::kernels {

// Nearest-neighbour sampling of a row by byte shuffles. The output row is cut
// into pieces of 16 bytes (the last one overlapping the one before it); each
// piece takes its bytes from a 32-byte window of the source row, picked by a
// table made once per picture. Every piece of a row of pixels that are at
// most about twice as far apart in the source as in the output fits such a
// window, which covers the camera's sizes: halving, copying, enlarging.
class GatherPlan {
public:
    // Plans rows of `offsets.size()` pixels of `bytesPerPixel` bytes, pixel i
    // taken from byte offsets[i] of a source row of `sourceRowBytes` bytes
    // (offsets ascending, each pixel inside the row). Returns false, leaving
    // the plan empty, when a row is too short or a piece's bytes lie too far
    // apart; the caller then copies pixel by pixel.
    [[nodiscard]] bool Make(const std::vector<size_t>& offsets, size_t bytesPerPixel,
                            size_t sourceRowBytes);

    // Writes one output row from `sourceRow`, which must hold the
    // `sourceRowBytes` bytes planned for. The two must not share bytes. Only
    // after Make succeeded.
    void Row(uint8_t* out, const uint8_t* sourceRow) const;

    static constexpr size_t kPiece = 16;
    static constexpr size_t kWindow = 32;
    // Pieces are planned in groups of four, so that a vector of up to four
    // blocks finds its pieces' shuffles side by side: the group's low halves
    // (16 bytes a piece), then its high halves.
    static constexpr size_t kGroup = 4;
    static constexpr size_t kGroupBytes = kGroup * kWindow;

private:
    size_t outputBytes_ = 0;
    // Per piece: where its window starts in the source row, and the window's
    // byte for each of the piece's bytes, as two shuffles of 16 bytes (index
    // 0x80 gives 0 and the two halves are or-ed).
    std::vector<uint32_t> starts_;
    std::vector<uint8_t> indices_;
};

}  // namespace zo::kernels
