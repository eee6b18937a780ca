// libFuzzer target: any bytes given to the GIF reader must decode cleanly (as
// far as they go) or be refused.
#include <cstddef>
#include <cstdint>

#include "picture/codec/GifReader.h"
#include "picture/codec/RgbaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto pic = zo::codec::GifPic::Open(zo::codec::MemoryByteSource({data, size}), "fuzz.gif");
    if (pic == nullptr) {
        return 0;
    }
    int frames = 0;
    do {
        zo::codec::RgbaImage image;
        (void)zo::codec::ReadPic(*pic, &image);
    } while (++frames < 64 && pic->NextFrame());
    return 0;
}
