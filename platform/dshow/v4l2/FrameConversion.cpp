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
constexpr YuvMatrix kVideoMatrix = {76309, 16, 104597, 25675, 53279, 132201};
constexpr YuvMatrix kFullMatrix = {65536, 0, 91881, 22554, 46802, 116130};

inline std::uint8_t Clamp(std::int32_t value) {
    value = (value + 32768) >> 16;
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

inline void Pixel(const YuvMatrix& m, std::int32_t y, std::int32_t cb, std::int32_t cr,
                  std::uint8_t* out) {
    const std::int32_t luma = (y - m.yOffset) * m.yScale;
    out[0] = Clamp(luma + m.cbToB * cb);
    out[1] = Clamp(luma - m.cbToG * cb - m.crToG * cr);
    out[2] = Clamp(luma + m.crToR * cr);
}

void ConvertYuyvRow(const YuvMatrix& m, const std::uint8_t* in, std::int32_t width,
                    std::uint8_t* out) {
    std::int32_t x = 0;
    for (; x + 1 < width; x += 2, in += 4, out += 6) {
        const std::int32_t cb = in[1] - 128, cr = in[3] - 128;
        Pixel(m, in[0], cb, cr, out);
        Pixel(m, in[2], cb, cr, out + 3);
    }
    if (x < width) {
        // The last pair is cut in half: its Cr is the one before.
        const std::int32_t cr = width > 1 ? in[-1] - 128 : 0;
        Pixel(m, in[0], in[1] - 128, cr, out);
    }
}

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated;
};

[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

void JpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF)
        errors->truncated = true;
}

void JpegSilence(j_common_ptr /*info*/) {}

// Kept apart from the caller so that nothing with a destructor lives between
// setjmp and longjmp.
bool DecodeJpeg(jpeg_decompress_struct* info, JpegErrors* errors, const std::uint8_t* data,
                std::size_t length, const CameraPicture& picture) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_src(info, data, static_cast<unsigned long>(length));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return false;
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
    return !errors->truncated;
}

}  // namespace

bool ConvertYuyvFrame(const std::uint8_t* data, std::size_t length, std::int32_t bytesPerLine,
                      YuvRange range, const CameraPicture& picture) {
    if (data == nullptr || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0)
        return false;
    const std::int64_t rowBytes = std::int64_t{picture.width} * 2;
    if (bytesPerLine < rowBytes || picture.stride < std::int64_t{picture.width} * 3)
        return false;
    const std::int64_t needed = std::int64_t{bytesPerLine} * (picture.height - 1) + rowBytes;
    if (static_cast<std::uint64_t>(needed) > length)
        return false;
    const YuvMatrix& matrix = range == YuvRange::kFull ? kFullMatrix : kVideoMatrix;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        ConvertYuyvRow(matrix, data + static_cast<std::ptrdiff_t>(bytesPerLine) * y, picture.width,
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
    jpeg_create_decompress(&info);
    bool decoded = DecodeJpeg(&info, &errors, data, length, picture);
    jpeg_destroy_decompress(&info);
    return decoded;
}

}  // namespace zo
