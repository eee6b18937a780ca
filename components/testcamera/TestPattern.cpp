/*
 * Draws and reads back a 24-bit BGR test picture. DrawTestPattern paints every pixel by row: a top
 * band of 16 cells holding the counter's bits, colour bars shifted by the counter, and a blue
 * bottom band, over which decimal digits are then drawn. ReadTestPatternCounter samples each
 * cell's centre and one point at the bottom band's right edge, which the digits never reach. Both
 * compute the bands with BandHeight, so they agree on where the bands are at any size.
 */
#include "components/testcamera/TestPattern.h"

#include <algorithm>
#include <array>
#include <string>

namespace zo {

namespace {

// Field order matches the byte order of a 24-bit pixel as Put and At read and write it.
struct Bgr {
    std::uint8_t b, g, r;
};

constexpr Bgr kWhite{255, 255, 255};
constexpr Bgr kBlack{0, 0, 0};
constexpr Bgr kBlue{255, 0, 0};
constexpr std::array<Bgr, 8> kBars = {{{255, 255, 255},
                                       {0, 255, 255},
                                       {255, 255, 0},
                                       {0, 255, 0},
                                       {255, 0, 255},
                                       {0, 0, 255},
                                       {255, 0, 0},
                                       {0, 0, 0}}};
// One cell per bit of the 16-bit counter that the reader returns.
constexpr int kCells = 16;

// Digits 0-9 in a 3 x 5 grid, one row per 3 bits, top row first.
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits = {{{7, 5, 5, 5, 7},
                                                                  {2, 6, 2, 2, 7},
                                                                  {7, 1, 7, 4, 7},
                                                                  {7, 1, 7, 1, 7},
                                                                  {5, 5, 7, 1, 1},
                                                                  {7, 4, 7, 1, 7},
                                                                  {7, 4, 7, 5, 7},
                                                                  {7, 1, 1, 1, 1},
                                                                  {7, 5, 7, 5, 7},
                                                                  {7, 5, 7, 1, 7}}};

// Neither Put nor At checks bounds; callers keep x and y inside the picture.
void Put(const CameraPicture& picture, std::int32_t x, std::int32_t y, Bgr colour) {
    std::uint8_t* p = picture.Row(y) + static_cast<std::ptrdiff_t>(x) * 3;
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
}

Bgr At(const CameraPicture& picture, std::int32_t x, std::int32_t y) {
    const std::uint8_t* p = picture.Row(y) + static_cast<std::ptrdiff_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

// One eighth of the height, at least one row: 480 gives 60, and heights 1 to 15 give 1.
std::int32_t BandHeight(std::int32_t height) {
    return std::max(1, height / 8);
}

void DrawDigits(const CameraPicture& picture, std::uint32_t counter, std::int32_t top,
                std::int32_t band) {
    // For a 60-row band the scale is 8, so glyphs are 24 x 40 pixels, placed 10 rows below the
    // band's top.
    const std::int32_t scale = std::max(1, band / 7);
    std::string text = std::to_string(counter);
    std::int32_t x0 = scale;
    std::int32_t y0 = top + (band - 5 * scale) / 2;
    for (char c : text) {
        // to_string of an unsigned value yields only digits, so c - '0' is always 0 to 9.
        const auto& glyph = kDigits[static_cast<std::size_t>(c - '0')];
        for (std::int32_t gy = 0; gy < 5 * scale; ++gy) {
            for (std::int32_t gx = 0; gx < 3 * scale; ++gx) {
                std::int32_t x = x0 + gx, y = y0 + gy;
                // The band's right quarter stays plain blue for the reader.
                if (x >= picture.width * 3 / 4 || y < top || y >= picture.height)
                    continue;
                // Row gy / scale of the glyph is chosen, and bit 2 is the leftmost column. Digit
                // 1's top row, 2, lights only the middle column.
                if ((glyph[static_cast<std::size_t>(gy / scale)] >> (2 - gx / scale)) & 1)
                    Put(picture, x, y, kWhite);
            }
        }
        // Advancing 4 scaled columns leaves a one-column gap between 3-column glyphs.
        x0 += 4 * scale;
    }
}

}  // namespace

void DrawTestPattern(const CameraPicture& picture, std::uint32_t counter) {
    const std::int32_t w = picture.width, h = picture.height;
    // An empty or negative size draws nothing.
    if (w <= 0 || h <= 0)
        return;
    const std::int32_t band = BandHeight(h);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            Bgr colour;
            if (y < band) {
                // Computed in 64 bits so x times 16 cannot overflow. With w = 640, x = 100 falls
                // in cell 2. Cell 0 holds bit 15, so the most significant bit is leftmost.
                int cell = static_cast<int>(static_cast<std::int64_t>(x) * kCells / w);
                colour = (counter >> (kCells - 1 - cell)) & 1 ? kBlack : kWhite;
            } else if (y >= h - band) {
                colour = kBlue;
            } else {
                // Pixel x shows the bar colour from (counter mod w) x 4 pixels to its left,
                // wrapping round. With w = 640 and counter 1, x = 4 takes the colour that x = 0
                // has at counter 0.
                std::int64_t shifted =
                    (x + w -
                     static_cast<std::int64_t>(counter % static_cast<std::uint32_t>(w)) * 4 % w) %
                    w;
                // shifted is below w, so the bar index stays within 0 to 7.
                colour = kBars[static_cast<std::size_t>(shifted * 8 / w)];
            }
            Put(picture, x, y, colour);
        }
    }
    // Because band is at most h / 8 (or 1), this holds for every height of 3 or more; only
    // pictures of 1 or 2 rows skip the digits.
    if (h >= 3 * band)
        DrawDigits(picture, counter, h - band, band);
}

std::optional<std::uint16_t> ReadTestPatternCounter(const CameraPicture& picture) {
    const std::int32_t w = picture.width, h = picture.height;
    // Below 16 pixels wide a cell could be narrower than one pixel; below 8 rows the bands could
    // overlap.
    if (w < kCells || h < 8 || picture.pixels == nullptr)
        return std::nullopt;
    const std::int32_t band = BandHeight(h);
    // The bottom band's right end carries no digits.
    Bgr bottom = At(picture, w - 1, h - 1 - band / 2);
    if (bottom.b < 192 || bottom.g > 64 || bottom.r > 64)
        return std::nullopt;
    std::uint16_t counter = 0;
    for (int cell = 0; cell < kCells; ++cell) {
        // The centre of each cell in the middle row of the top band: with w = 320, cell 0 is
        // sampled at x = 10 and cell 15 at x = 310.
        auto x =
            static_cast<std::int32_t>((2 * cell + 1) * static_cast<std::int64_t>(w) / (2 * kCells));
        Bgr c = At(picture, x, band / 2);
        bool black = c.b < 64 && c.g < 64 && c.r < 64;
        bool white = c.b > 192 && c.g > 192 && c.r > 192;
        if (!black && !white)
            return std::nullopt;
        // Bits enter most significant first, with black as 1, matching the drawing.
        counter = static_cast<std::uint16_t>(counter << 1 | (black ? 1 : 0));
    }
    return counter;
}

}  // namespace zo
