#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/codec/ByteSource.h"
#include "picture/resample/Pic.h"

namespace zo::codec {

// What makes a frame. By delay, a frame ends with an image that is shown for
// some time (a graphic control block with a delay above 0) or with the last
// image; images shown for no time build up the picture of the next frame. An
// animation written without any delays reads as one picture then, so a caller
// that wants to step through it anyway takes every image as a frame.
enum class GifFrameMode { kByDelay, kEveryImage };

// What the file says about the last image of the current frame.
struct GifFrameInfo {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay = 0;         // hundredths of a second
    int disposal = 0;      // 0, 1 keep; 2 clear to transparent; 3 restore the previous picture
    int transparent = -1;  // colour index drawn as nothing, -1 when none
    bool interlaced = false;
    bool complete = false;  // every pixel of the image was in the data
};

// A GIF87a or GIF89a file. Each frame is the logical screen as it stands after
// drawing one image over the frames before it (with their disposal applied);
// rows come out as red, green, blue, alpha, with alpha 0 where nothing was
// drawn. A corrupt stream ends the picture at the last frame decoded.
class GifPic final : public resample::Pic {
public:
    // Reads the file and decodes its first frame. On failure prints the reason
    // with `name` to the error stream and returns null.
    static std::unique_ptr<GifPic> Open(std::unique_ptr<ByteSource> source, const std::string& name,
                                        GifFrameMode mode = GifFrameMode::kByDelay);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int channels() const override { return 4; }

    bool ReadRow(int y, int x0, int count, uint8_t* out) override;
    bool WriteRow(int, int, int, const uint8_t*) override { return false; }

    bool ReadPixel(int x, int y, uint8_t* value) override;
    bool ReadPixelRgba(int x, int y, uint8_t* rgba) override;
    bool WritePixel(int x, int y, uint8_t value) override;
    bool WritePixelRgba(int x, int y, const uint8_t* rgba) override;

    // Draws the images of the next frame onto the screen; false when there is
    // none (the picture then keeps the last frame). A corrupt image ends the
    // stream: what was decoded of it stays in its frame.
    bool NextFrame() override;

    int frameIndex() const { return frameIndex_; }
    const GifFrameInfo& frame() const { return frame_; }
    // True once the stream ended early or was found corrupt.
    bool damaged() const { return damaged_; }
    const std::vector<uint8_t>& rgba() const { return canvas_; }

private:
    GifPic() = default;
    bool ReadUntilImage(GifFrameInfo* info);
    bool PrepareScreen();
    bool DrawImage(GifFrameInfo* info);
    void Dispose();

    std::vector<uint8_t> data_;
    std::size_t pos_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> globalTable_;  // three bytes per entry
    std::vector<uint8_t> canvas_;
    std::vector<uint8_t> saved_;  // the screen before a frame that restores it
    GifFrameInfo frame_;
    GifFrameMode mode_ = GifFrameMode::kByDelay;
    int frameIndex_ = -1;
    int imagesDrawn_ = 0;
    bool ended_ = false;
    bool damaged_ = false;
};

}  // namespace zo::codec
