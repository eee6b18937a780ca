/*
 * Tests the WAVE reader and writer on files in a temporary folder. The cases are a round trip,
 * stereo and 8-bit mixing, an unknown data size, files the reader refuses, a named pipe, and a
 * simulated microphone that plays a file named by an environment variable. Header builds a 44-byte
 * PCM header by hand, so each case can set any tag, channel count, bit depth and data size.
 */
#include "platform/wave/WavFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/wave/Wave.h"
#include "platform/wave/sim/SimBackend.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

class WavFileTest : public ::testing::Test {
protected:
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = folder_.File(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const char* name) const { return folder_.File(name); }

    const zo::testing::TempFolder folder_{"wavfile"};
};

std::string Header(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                   std::uint16_t bits, std::uint32_t dataBytes) {
    // The RIFF size stays as four placeholder bytes, since the reader does not check it.
    std::string h = "RIFF____WAVEfmt ";
    auto put = [&h](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    put(16, 4);
    put(tag, 2);
    put(channels, 2);
    put(rate, 4);
    // Byte rate and block align follow from the arguments: 8000 Hz stereo 16-bit gives 32000 and
    // 4.
    put(rate * channels * bits / 8, 4);
    put(channels * bits / 8, 2);
    put(bits, 2);
    h += "data";
    put(dataBytes, 4);
    return h;
}

TEST_F(WavFileTest, ReadsWhatItWritesAndMixesOtherLayoutsToMono) {
    const MonoSound sound{16000, {0, 1, -1, 32767, -32768, 1234}};
    ASSERT_TRUE(WriteWavFile(Path("mono.wav"), sound));
    const auto back = ReadWavFile(Path("mono.wav"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rate, 16000u);
    EXPECT_EQ(back->samples, sound.samples);

    // Stereo 16-bit: channels averaged. 8-bit: widened around 128.
    const std::string stereo =
        Header(1, 2, 8000, 16, 8) + std::string("\x10\x00\x30\x00\xF0\xFF\x10\x00", 8);
    // The frames are (0x10, 0x30) and (-16, 0x10), so the averages are 0x20 and 0.
    const auto mixed = ReadWavFile(Write("stereo.wav", stereo));
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->samples, (std::vector<std::int16_t>{0x20, 0}));
    // The 8-bit bytes 0x80, 0xFF and 0x00 widen to 0, 127 * 256 and -128 * 256.
    const auto eight =
        ReadWavFile(Write("eight.wav", Header(1, 1, 8000, 8, 3) + std::string("\x80\xFF\x00", 3)));
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->samples, (std::vector<std::int16_t>{0, 127 * 256, -128 * 256}));
    // A data size left unknown by a streaming writer runs to the end of the file.
    const auto streamed = ReadWavFile(Write(
        "streamed.wav", Header(1, 1, 8000, 16, 0xFFFFFFFF) + std::string("\x01\x00\x02\x00", 4)));
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->samples, (std::vector<std::int16_t>{1, 2}));
}

TEST_F(WavFileTest, RefusesFilesItCannotRead) {
    // Each case fails at a different check. Empty is under 12 bytes, and RIFX fails the signature.
    // Tag 2 and 24 bits fail the PCM check. Cutting at 36 bytes ends right after the format chunk,
    // so no data chunk is found. A format size of 8 is too short.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not riff", "RIFX____WAVEfmt "},
        {"adpcm", Header(2, 1, 8000, 16, 2) + "\x01\x00"},
        {"24-bit", Header(1, 1, 8000, 24, 3) + "\x01\x00\x00"},
        {"no data", Header(1, 1, 8000, 16, 0).substr(0, 36)},
        {"short format", std::string("RIFF____WAVEfmt \x08\x00\x00\x00\x01\x00\x01\x00", 24)},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(ReadWavFile(Write("bad.wav", bytes))) << name;
    }
    // A path that does not exist fails at open.
    EXPECT_FALSE(ReadWavFile(Path("missing.wav")));
}

TEST_F(WavFileTest, ReadsFromAPipeThatHasNoSize) {
    // A writer on a named pipe: the reader sees no size and reads to the end.
    const std::string fifo = Path("voice.pipe");
    // A FIFO reports no size, so this shows the reader reads to end of file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes = Header(1, 1, 8000, 16, 0);
    // 100000 bytes of samples, more than one 64 KiB read block, so the reader must join several
    // reads.
    for (int i = 0; i < 50000; ++i) {
        bytes += std::string("\x05\x00", 2);
    }
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs alongside
    // ReadWavFile on its own thread.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
    const auto sound = ReadWavFile(fifo);
    writer.join();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples, std::vector<std::int16_t>(50000, 5));
}

TEST_F(WavFileTest, TheStandardSimulatedMicrophonePlaysTheFileNamedByTheVariable) {
    MonoSound sound{16000, {}};
    for (int i = 0; i < 16000; ++i) {
        sound.samples.push_back(static_cast<std::int16_t>(i * 3));
    }
    ASSERT_TRUE(WriteWavFile(Path("voice.wav"), sound));
    ::setenv("VX4SKYPE_WAVE_SIM_MIC", Path("voice.wav").c_str(), 1);
    auto sim =
        std::make_shared<SimBackend>(SimBackend::Clock::Manual, SimBackend::StandardDevices());
    ::unsetenv("VX4SKYPE_WAVE_SIM_MIC");
    UseWaveBackend(sim);
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(WaveIn::Open(in, WAVE_MAPPER, MakePcmFormat(16000, 16, 1), 0), MMSYSERR_NOERROR);
    std::vector<char> data(3200);
    // 3200 bytes hold 1600 16-bit samples, 100 ms at 16 kHz.
    WaveHeader header{data.data(), 3200};
    ASSERT_EQ(in->Prepare(header), MMSYSERR_NOERROR);
    ASSERT_EQ(in->AddBuffer(header), MMSYSERR_NOERROR);
    sim->Advance(50);  // not started: the microphone keeps its place
    ASSERT_EQ(in->Start(), MMSYSERR_NOERROR);
    // After Start, 100 ms at 16 kHz mono 16-bit is exactly 3200 bytes, so one Advance fills the
    // one buffer.
    sim->Advance(100);
    ASSERT_EQ(header.bytesRecorded, 3200u);
    for (int i = 0; i < 1600; ++i) {
        // Rebuilds each little-endian sample. The low byte is masked so that its sign does not
        // spread into the high byte.
        const auto sample =
            static_cast<std::int16_t>((data[2 * i] & 0xFF) | (data[2 * i + 1] << 8));
        ASSERT_EQ(sample, sound.samples[static_cast<std::size_t>(i)]) << i;
    }
    // The device is closed before the backend is removed.
    in.reset();
    UseWaveBackend(nullptr);
}

}  // namespace
}  // namespace zo
