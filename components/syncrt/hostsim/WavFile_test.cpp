/*
 * Checks three things about the WAV reader and writer. A written mono recording must read back
 * unchanged. A hand-built stereo file with an odd-sized extra chunk must be mixed down and parsed.
 * Malformed byte images must each be refused with a non-empty reason. Every test writes its file
 * under ZO_BUILD_DIR and removes it at the end.
 */
#include "components/syncrt/hostsim/WavFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace zo::syncrt {
namespace {

// ZO_BUILD_DIR is a macro that must expand to a string; each test file goes there, under a name of
// its own.
std::string TempPath(const char* name) {
    return std::string(ZO_BUILD_DIR) + "/" + name;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    // The ofstream is a temporary, so it is closed, and its bytes flushed, at the end of this
    // statement, before the test reads the file back.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(WavFile, WrittenMonoReadsBackTheSame) {
    // The samples include both 16-bit extremes, so a round trip that clipped or lost the sign
    // would fail.
    MonoRecording written{22050, {0, 1, -1, 32767, -32768, 1234}};
    const std::string path = TempPath("syncrt_mono.wav");
    ASSERT_TRUE(WriteWavFile(path, written));
    MonoRecording read;
    std::string error;
    ASSERT_TRUE(ReadWavFile(path, read, error)) << error;
    EXPECT_EQ(read.sampleRate, 22050);
    EXPECT_EQ(read.samples, written.samples);
    std::remove(path.c_str());
}

// The 3-byte LIST body is followed by one pad byte, so the reader must skip size plus pad to find
// "fmt ". The expected mono samples are the channel means: 16 and 48 give 32, and two -32768
// samples stay at -32768.
TEST(WavFile, StereoIsMixedDownAndOddChunksAreSkipped) {
    // RIFF, an odd-sized "LIST" chunk with its pad byte, fmt (stereo 16-bit, 44.1 kHz), data.
    std::vector<unsigned char> bytes = {
        'R',  'I',  'F',  'F',  0,    0,    0,   0, 'W',  'A',  'V',  'E',  'L', 'I', 'S', 'T',
        3,    0,    0,    0,    'a',  'b',  'c', 0, 'f',  'm',  't',  ' ',  16,  0,   0,   0,
        1,    0,    2,    0,    0x44, 0xAC, 0,   0, 0x10, 0xB1, 2,    0,    4,   0,   16,  0,
        'd',  'a',  't',  'a',  8,    0,    0,   0, 0x10, 0x00, 0x30, 0x00,  // 16 and 48: 32
        0x00, 0x80, 0x00, 0x80,                                              // -32768 twice
    };
    const std::string path = TempPath("syncrt_stereo.wav");
    WriteBytes(path, bytes);
    MonoRecording read;
    std::string error;
    ASSERT_TRUE(ReadWavFile(path, read, error)) << error;
    EXPECT_EQ(read.sampleRate, 44100);
    EXPECT_EQ(read.samples, (std::vector<std::int16_t>{32, -32768}));
    std::remove(path.c_str());
}

// The same path is overwritten for each malformed image. The cases are: empty, a non-WAVE RIFF
// form, an unsupported bit depth, no data chunk, and a data chunk whose size runs far past the two
// bytes that follow.
TEST(WavFile, BrokenFilesAreRefusedWithAReason) {
    const std::string path = TempPath("syncrt_broken.wav");
    for (const auto& bytes : std::vector<std::vector<unsigned char>>{
             {},
             {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},
             // fmt says 12-bit samples
             {'R', 'I', 'F', 'F', 0, 0, 0,    0,    'W', 'A', 'V', 'E',  'f', 'm', 't', ' ', 16, 0,
              0,   0,   1,   0,   1, 0, 0x80, 0x3E, 0,   0,   0,   0x7D, 0,   0,   2,   0,   12, 0},
             // no data chunk
             {'R', 'I', 'F', 'F', 0, 0, 0,    0,    'W', 'A', 'V', 'E',  'f', 'm', 't', ' ', 16, 0,
              0,   0,   1,   0,   1, 0, 0x80, 0x3E, 0,   0,   0,   0x7D, 0,   0,   2,   0,   16, 0},
             // a chunk claiming more bytes than the file has
             {'R', 'I', 'F', 'F', 0,   0,    0,    0,    'W',  'A', 'V',
              'E', 'd', 'a', 't', 'a', 0xFF, 0xFF, 0xFF, 0x7F, 1,   2}}) {
        WriteBytes(path, bytes);
        MonoRecording read;
        std::string error;
        EXPECT_FALSE(ReadWavFile(path, read, error)) << bytes.size();
        EXPECT_FALSE(error.empty());
    }
    MonoRecording read;
    std::string error;
    // A path that is never written covers the missing-file case; only the return value is checked
    // here.
    EXPECT_FALSE(ReadWavFile(TempPath("syncrt_missing.wav"), read, error));
    std::remove(path.c_str());
}

}  // namespace
}  // namespace zo::syncrt
