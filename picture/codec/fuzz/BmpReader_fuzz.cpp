// libFuzzer target: any bytes given to the BMP reader must open and read
// cleanly or be refused.
#include <cstddef>
#include <cstdint>

#include "picture/codec/BmpReader.h"
#include "picture/codec/RgbaImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto pic = zo::codec::BmpPic::Open(zo::codec::MemoryByteSource({data, size}), "fuzz.bmp");
    if (pic != nullptr) {
        zo::codec::RgbaImage image;
        (void)zo::codec::ReadPic(*pic, &image);
    }
    return 0;
}
