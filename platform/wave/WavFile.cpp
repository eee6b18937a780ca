/*
 * Reads and writes RIFF/WAVE sound. ReadWavFile loads the whole file in blocks under a size cap
 * and passes the bytes to ParseWav. ParseWav walks the chunks, takes the PCM format from "fmt "
 * and mixes the "data" chunk down to mono 16-bit samples. WriteWavFile builds a 44-byte mono
 * 16-bit header and the samples in one string, then writes it in a single call. Every refusal goes
 * through Fail, which traces the reason and returns nothing.
 */
#include "platform/wave/WavFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/bytes/LittleEndian.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

std::optional<MonoSound> Fail(const std::string& path, const char* why) {
    Trace("ReadWavFile: " + path + ": " + why);
    return std::nullopt;
}

}  // namespace

std::optional<MonoSound> ReadWavFile(const std::string& path) {
    // Read to the end rather than by the size the file reports: a pipe or a
    // device has none, and a file may grow while it is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(path, "cannot open");
    }
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // One test covers end of file (0), an error (negative) and a block that would pass the
        // cap. The descriptor is closed on each of these paths before returning.
        if (got <= 0 || bytes.size() + static_cast<std::size_t>(got) > kMaxWavFileBytes) {
            close(fd);
            if (got < 0) {
                return Fail(path, "cannot read");
            }
            if (got > 0) {
                return Fail(path, "larger than a sound the program reads");
            }
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    return ParseWav(bytes.data(), bytes.size(), path);
}

std::optional<MonoSound> ParseWav(const unsigned char* data, std::size_t size,
                                  const std::string& name) {
    // The RIFF size field at offset 4 is not checked; the chunk walk stops at the real end of the
    // bytes instead.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        return Fail(name, "not a RIFF/WAVE file");
    }
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::size_t pos = 12;
    // Each chunk is an 8-byte header, a four-character id and a 32-bit little-endian size,
    // followed by its body.
    while (pos + 8 <= size) {
        const unsigned char* chunk = data + pos;
        const std::size_t chunkSize = GetLe32(chunk + 4);
        const std::size_t body = pos + 8;
        // Writers that stream to a pipe leave the data size unknown (0 or all
        // ones): the data then runs to the end of the file.
        const std::size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both the declared size and the bytes actually present must cover the 16 bytes of
            // fields read below, so every read stays inside the buffer.
            if (chunkSize < 16 || available < 16) {
                return Fail(name, "short format chunk");
            }
            const std::uint16_t tag = GetLe16(chunk + 8);
            channels = GetLe16(chunk + 10);
            rate = GetLe32(chunk + 12);
            bits = GetLe16(chunk + 22);
            if (tag != 1 || (bits != 8 && bits != 16) || channels == 0 || rate == 0) {
                return Fail(name, "not 8- or 16-bit PCM");
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return Fail(name, "data before format");
            }
            const std::size_t length =
                (chunkSize == 0 || chunkSize > available) ? available : chunkSize;
            const std::size_t frameBytes = bits / 8u * channels;
            MonoSound sound;
            sound.rate = rate;
            sound.samples.reserve(length / frameBytes);
            // Only whole frames are taken; a trailing partial frame is dropped.
            for (std::size_t f = 0; f + frameBytes <= length; f += frameBytes) {
                int sum = 0;
                for (std::size_t c = 0; c < channels; ++c) {
                    const unsigned char* s = data + body + f + c * (bits / 8u);
                    // 8-bit samples are unsigned around 128 and are widened to 16 bits: 0xFF gives
                    // 127 * 256, 0x00 gives -128 * 256. The channels are summed in an int and
                    // divided by the channel count, so stereo 0x10 and 0x30 gives 0x20.
                    sum += bits == 8 ? (static_cast<int>(s[0]) - 128) * 256
                                     : static_cast<std::int16_t>(GetLe16(s));
                }
                sound.samples.push_back(static_cast<std::int16_t>(sum / channels));
            }
            return sound;
        }
        // A chunk that claims more bytes than remain ends the walk. Otherwise the next chunk
        // starts after the body, plus one pad byte when the size is odd.
        if (chunkSize > available) {
            break;
        }
        pos = body + chunkSize + (chunkSize & 1);
    }
    return Fail(name, "no data chunk");
}

bool WriteWavFile(const std::string& path, const MonoSound& sound) {
    // Two bytes per sample. 36 + dataBytes is the RIFF size: the 44-byte header less its first 8
    // bytes.
    const auto dataBytes = static_cast<std::uint32_t>(sound.samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    AppendLe32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    AppendLe32(out, 16);
    // Format tag 1 (PCM), then one channel. For mono 16-bit the byte rate is rate * 2 and the
    // block align is 2.
    AppendLe16(out, 1);
    AppendLe16(out, 1);
    AppendLe32(out, sound.rate);
    AppendLe32(out, sound.rate * 2);
    AppendLe16(out, 2);
    AppendLe16(out, 16);
    out += "data";
    AppendLe32(out, dataBytes);
    for (const std::int16_t s : sound.samples) {
        AppendLe16(out, static_cast<std::uint16_t>(s));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // The stream state after the write reports whether both the open and the write succeeded.
    return static_cast<bool>(file);
}

}  // namespace zo
