#pragma once

#include <cstddef>
#include <cstdint>

namespace zo {

// Result codes of the wave services, with the system's values.
using MMRESULT = std::uint32_t;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

// The done messages posted to the thread named at open: wParam is the device's
// handle (WaveOut::handle, WaveIn::handle), lParam the address of the header.
inline constexpr std::uint32_t MM_WOM_DONE = 0x3BD;
inline constexpr std::uint32_t MM_WIM_DATA = 0x3C0;

// The device id that stands for the system's default device.
inline constexpr int WAVE_MAPPER = -1;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// A PCM format record.
struct WaveFormat {
    std::uint16_t formatTag = WAVE_FORMAT_PCM;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;

    friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// A PCM format with block align and bytes per second filled in.
constexpr WaveFormat MakePcmFormat(std::uint32_t rate, std::uint16_t bits, std::uint16_t channels) {
    const auto align = static_cast<std::uint16_t>(bits / 8 * channels);
    return WaveFormat{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits};
}

// Header flags.
inline constexpr std::uint32_t WHDR_DONE = 0x01;
inline constexpr std::uint32_t WHDR_PREPARED = 0x02;
inline constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// One block handed to a device. The caller owns the header and its data and
// keeps both alive while the header is queued (from Write/AddBuffer until its
// done message is posted).
struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t loops = 0;
    WaveHeader* next = nullptr;
    std::uintptr_t reserved = 0;
};

// The standard format capability bits (11.025, 22.05 and 44.1 kHz; mono and
// stereo; 8 and 16 bits), as devices report them.
inline constexpr std::uint32_t WAVE_FORMAT_STANDARD_MASK = 0x0FFF;

// What a device says about itself. Product names are at most 31 characters;
// longer ones are cut.
struct WaveDeviceCaps {
    static constexpr std::size_t kProductNameSize = 32;
    char productName[kProductNameSize] = {};
    std::uint32_t formats = 0;
    std::uint16_t channels = 0;
};

}  // namespace zo
