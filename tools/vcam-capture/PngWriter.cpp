/*
 * Converts a 24-bit bitmap, stored bottom-up or top-down, into an 8-bit RGB PNG through libpng,
 * one row at a time. Each stored row is padded to a multiple of four bytes, so the source offset
 * steps by the padded stride while each output row is packed to width * 3 bytes. Blue and red are
 * swapped as each row is copied. libpng reports errors by longjmp back to the setjmp point, which
 * frees its structures, and the file closes through the unique_ptr's deleter on every return.
 */
#include "tools/vcam-capture/PngWriter.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace zo {

bool WriteBitmapAsPng(const std::string& path, const std::uint8_t* pixels, int width, int height) {
    int rows = std::abs(height);
    // Rounds width * 3 up to a multiple of four: a width of 5 gives 15 bytes, stored as 16.
    std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, rows, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first, so with height 3 output rows 0,
        // 1 and 2 read stored rows 2, 1 and 0; a negative height keeps the order.
        int stored = height > 0 ? rows - 1 - y : y;
        const std::uint8_t* source = pixels + static_cast<std::size_t>(stored) * stride;
        for (int x = 0; x < width; ++x) {
            // Source pixels are blue, green, red; PNG wants red, green, blue, so bytes 0 and 2
            // trade places.
            row[x * 3 + 0] = source[x * 3 + 2];
            row[x * 3 + 1] = source[x * 3 + 1];
            row[x * 3 + 2] = source[x * 3 + 0];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace zo
