/*
 * Reads WAV files of integer PCM or 32-bit float into 16-bit mono, and writes 16-bit mono files.
 * The reader walks the RIFF chunks, keeps the format fields and the data location, then averages
 * each frame's channels. The writer emits a fixed 44-byte header followed by the samples.
 */
#include "components/syncrt/hostsim/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/bytes/LittleEndian.h"

namespace zo::syncrt {

namespace {

// One sample as a value in [-1, 1].
double SampleAt(const unsigned char* p, int format, int bits) {
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned around 128, so 0 maps to -1 and 255 to about 0.99.
            return (p[0] - 128) / 128.0;
        case 16:
            return static_cast<std::int16_t>(GetLe16(p)) / 32768.0;
        case 24: {
            // Sign-extends the 24-bit value: bytes 00 00 80 give 0x800000, and subtracting
            // 0x1000000 gives -8388608, which maps to -1.
            std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
            if (v & 0x800000) {
                v -= 0x1000000;
            }
            return v / 8388608.0;
        }
        default:
            if (format == 3) {
                float f = 0.0f;
                std::memcpy(&f, p, 4);
                return f;
            }
            return static_cast<std::int32_t>(GetLe32(p)) / 2147483648.0;
    }
}

}  // namespace

bool ReadWavFile(const std::string& path, MonoRecording& out, std::string& error) {
    out = {};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0, rate = 0;
    const unsigned char* data = nullptr;
    std::size_t dataSize = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = GetLe32(&bytes[at + 4]);
        const std::size_t body = at + 8;
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // data chunk still yields its whole frames.
        const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && available >= 16) {
            format = GetLe16(&bytes[body]);
            channels = GetLe16(&bytes[body + 2]);
            rate = static_cast<int>(GetLe32(&bytes[body + 4]));
            bits = GetLe16(&bytes[body + 14]);
            // For the extensible format, the real format code is the first two bytes of the
            // sub-format field at offset 24.
            if (format == 0xFFFE && available >= 26) {
                format = GetLe16(&bytes[body + 24]);  // the extensible format's sub-format
            }
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            data = &bytes[body];
            dataSize = available;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte. The walk ends
        // when fewer than 8 header bytes remain.
        at = body + size + (size & 1);
    }
    const bool supported = (format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                           (format == 3 && bits == 32);
    // Checked before frameBytes is computed, which ensures that bits / 8 and channels are both at
    // least 1.
    if (!supported || channels < 1 || rate < 1000 || rate > 384000) {
        error = "unsupported format (need integer PCM or 32-bit float, 1 kHz to 384 kHz)";
        return false;
    }
    if (data == nullptr) {
        error = "no data chunk";
        return false;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * (bits / 8);
    // A trailing partial frame is dropped; stereo 16-bit has 4-byte frames, so 10 data bytes give
    // 2 frames.
    const std::size_t frames = dataSize / frameBytes;
    out.sampleRate = rate;
    out.samples.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) {
            sum += SampleAt(data + f * frameBytes + static_cast<std::size_t>(c) * (bits / 8),
                            format, bits);
        }
        out.samples[f] = static_cast<std::int16_t>(
            std::clamp(std::lround(sum / channels * 32768.0), -32768L, 32767L));
    }
    return true;
}

bool WriteWavFile(const std::string& path, const MonoRecording& recording) {
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        std::uint8_t b[4];
        SetLe32(b, v);
        file.write(reinterpret_cast<const char*>(b), 4);
    };
    auto u16 = [&](unsigned v) {
        std::uint8_t b[2];
        SetLe16(b, static_cast<std::uint16_t>(v));
        file.write(reinterpret_cast<const char*>(b), 2);
    };
    const auto dataBytes = static_cast<std::uint32_t>(recording.samples.size() * 2);
    file.write("RIFF", 4);
    // The RIFF size counts everything after its own field: 36 bytes for the WAVE tag, the fmt
    // chunk and the data header, plus the samples.
    u32(36 + dataBytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(recording.sampleRate));
    u32(static_cast<std::uint32_t>(recording.sampleRate) * 2);
    u16(2);
    u16(16);
    file.write("data", 4);
    u32(dataBytes);
    for (std::int16_t s : recording.samples) {
        u16(static_cast<std::uint16_t>(s));
    }
    // The stream state reflects every write, so a failure in any of them gives false.
    return static_cast<bool>(file);
}

}  // namespace zo::syncrt
