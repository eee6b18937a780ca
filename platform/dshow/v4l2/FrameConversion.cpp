/*
 * Converts camera frames into 24-bit pixels in a CameraPicture, written blue, green, red. A YUYV
 * frame goes row by row through lookup tables built at compile time, one set for video range and
 * one for full range. An MJPEG frame goes through libjpeg with an error manager whose fatal
 * handler longjmps back into DecodeJpeg. A warning that the data ended early also makes the frame
 * count as failed.
 */
#include "platform/dshow/v4l2/FrameConversion.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace zo {

namespace {

// BT.601 coefficients in 16.16 fixed point.
struct YuvMatrix {
    std::int32_t yScale, yOffset, crToR, cbToG, crToG, cbToB;
};
// Video range scales luma up from an offset of 16; full range uses luma as it is.
constexpr YuvMatrix kVideoMatrix = {76309, 16, 104597, 25675, 53279, 132201};
constexpr YuvMatrix kFullMatrix = {65536, 0, 91881, 22554, 46802, 116130};

// Each term of the matrix for every byte value, so that a pixel costs
// additions only.
struct YuvTables {
    std::int32_t luma[256];
    std::int32_t blue[256];  // from Cb
    std::int32_t red[256];   // from Cr
    std::int32_t greenCb[256];
    std::int32_t greenCr[256];

    constexpr explicit YuvTables(const YuvMatrix& m) : luma{}, blue{}, red{}, greenCb{}, greenCr{} {
        for (int v = 0; v < 256; ++v) {
            // The rounding half is carried by the luma term.
            luma[v] = (v - m.yOffset) * m.yScale + 32768;
            blue[v] = m.cbToB * (v - 128);
            red[v] = m.crToR * (v - 128);
            greenCb[v] = m.cbToG * (v - 128);
            greenCr[v] = m.crToG * (v - 128);
        }
    }
};
constexpr YuvTables kVideoTables(kVideoMatrix);
constexpr YuvTables kFullTables(kFullMatrix);

inline std::uint8_t Clamp(std::int32_t value) {
    // Removes the 16 fractional bits, and the half added in luma turns that into rounding. In
    // video range, luma 16 gives 32768, which becomes 0; luma 235 gives 16744439, which becomes
    // 255.
    value >>= 16;
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void Pixel(std::int32_t luma, std::int32_t blue, std::int32_t green, std::int32_t red,
                  std::uint8_t* out) {
    // The output order is blue, green, red, the same as JCS_EXT_BGR in the JPEG path.
    out[0] = Clamp(luma + blue);
    out[1] = Clamp(luma - green);
    out[2] = Clamp(luma + red);
}

void ConvertYuyvRow(const YuvTables& t, const std::uint8_t* in, std::int32_t width,
                    std::uint8_t* out) {
    std::int32_t x = 0;
    // Each 4-byte group Y0 Cb Y1 Cr gives two pixels that share one chroma pair.
    for (; x + 1 < width; x += 2, in += 4, out += 6) {
        const std::int32_t blue = t.blue[in[1]], red = t.red[in[3]];
        const std::int32_t green = t.greenCb[in[1]] + t.greenCr[in[3]];
        Pixel(t.luma[in[0]], blue, green, red, out);
        Pixel(t.luma[in[2]], blue, green, red, out + 3);
    }
    if (x < width) {
        // The last pair is cut in half: its Cr is the one before.
        const std::uint8_t cr = width > 1 ? in[-1] : 128;
        Pixel(t.luma[in[0]], t.blue[in[1]], t.greenCb[in[1]] + t.greenCr[cr], t.red[cr], out);
    }
}

struct JpegErrors {
    // The manager must be the first member, because info->err points at it and the handlers cast
    // it back to JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated;
};

// Unwinds to the setjmp in DecodeJpeg, which then returns false; libjpeg's fatal errors never
// return to the library.
[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    // Negative levels are warnings; this one means the data ran out before the image ended.
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF)
        errors->truncated = true;
}

// Keeps libjpeg from printing its messages.
void JpegSilence(j_common_ptr /*info*/) {}

// Kept apart from the caller so that nothing with a destructor lives between
// setjmp and longjmp.
bool DecodeJpeg(jpeg_decompress_struct* info, JpegErrors* errors, const std::uint8_t* data,
                std::size_t length, const CameraPicture& picture) {
    // A fatal error jumps back here with the value 1.
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_src(info, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
    // The picture was sized for the format, so a frame with other dimensions is refused rather
    // than written out of bounds.
    if (info->image_width != static_cast<JDIMENSION>(picture.width) ||
        info->image_height != static_cast<JDIMENSION>(picture.height)) {
        return false;
    }
    info->out_color_space = JCS_EXT_BGR;
    if (!jpeg_start_decompress(info) || info->output_components != 3)
        return false;
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = picture.Row(static_cast<std::int32_t>(info->output_scanline));
        if (jpeg_read_scanlines(info, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(info);
    // A truncated frame can still decode all its scanlines, so this flag decides the result.
    return !errors->truncated;
}

}  // namespace

bool ConvertYuyvFrame(const std::uint8_t* data, std::size_t length, std::int32_t bytesPerLine,
                      YuvRange range, const CameraPicture& picture) {
    if (data == nullptr || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0)
        return false;
    const std::int64_t rowBytes = std::int64_t{picture.width} * 2;
    // Each YUYV row holds 2 bytes per pixel and each output row 3, and both must fit their
    // strides.
    if (bytesPerLine < rowBytes || picture.stride < std::int64_t{picture.width} * 3)
        return false;
    // The last row does not need its padding: 640x480 at 1280 bytes per line needs 1280 * 479 +
    // 1280 = 614400 bytes.
    const std::int64_t needed = std::int64_t{bytesPerLine} * (picture.height - 1) + rowBytes;
    if (static_cast<std::uint64_t>(needed) > length)
        return false;
    const YuvTables& tables = range == YuvRange::kFull ? kFullTables : kVideoTables;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        ConvertYuyvRow(tables, data + static_cast<std::ptrdiff_t>(bytesPerLine) * y, picture.width,
                       picture.Row(y));
    }
    return true;
}

bool ConvertMjpegFrame(const std::uint8_t* data, std::size_t length, const CameraPicture& picture) {
    if (data == nullptr || length < 4 || picture.pixels == nullptr || picture.width <= 0 ||
        picture.height <= 0 || picture.stride < std::int64_t{picture.width} * 3) {
        return false;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFail;
    errors.manager.emit_message = JpegMessage;
    errors.manager.output_message = JpegSilence;
    // The destroy call below runs after both success and a longjmp, and frees what the
    // decompressor allocated.
    jpeg_create_decompress(&info);
    bool decoded = DecodeJpeg(&info, &errors, data, length, picture);
    jpeg_destroy_decompress(&info);
    return decoded;
}

}  // namespace zo
