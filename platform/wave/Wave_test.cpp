/*
 * Tests the wave services end to end. The parameterised suite runs once on the simulated backend
 * and once on a private PulseAudio server, each built with matching devices and installed through
 * UseWaveBackend. Done messages are posted to the test's own thread and read back with
 * NextMessage, so the tests can check their order, the handle and the header address. Further
 * tests drive a PulseAudio output directly: with no server, with a server that goes away, and with
 * one that is stopped and resumed by signals. A last test reads the trace lines that the stalled
 * run wrote.
 */
#include "platform/wave/Wave.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/MessageQueue.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PrivatePulseServer.h"
#include "platform/wave/pulse/PulseBackend.h"
#include "platform/wave/sim/SimBackend.h"
#include "testsupport/TracedRun.h"

namespace zo {
namespace {

// The same name serves as the simulated name and as the server description of output 1, and
// ChooseDefault uses it to pick that output on the simulated devices.
constexpr const char* kLongName =
    "Speaker with a rather long des\xC3\xBCx";  // a plain cut at 31 bytes splits its two-byte
                                                // letter

// Waits for the next message to this thread (the limit only ends a broken test).
std::optional<Message> NextMessage() {
    auto queue = MessageQueue::Current();
    Message message;
    // WaitForInput also returns on timeout, so Peek with PM_REMOVE decides; an empty result fails
    // the ASSERT_TRUE that follows each call.
    if (queue->WaitForInput(10000) && queue->Peek(message, {}, PM_REMOVE)) {
        return message;
    }
    return std::nullopt;
}

// The description is wrapped in double quotes inside single quotes, so names with spaces, such as
// kLongName, stay one property value.
std::string NullSink(const std::string& name, const std::string& description) {
    return "load-module module-null-sink sink_name=" + name +
           " sink_properties='device.description=\"" + description + "\"'";
}

// Runs each test on the simulated devices and on a private PulseAudio server
// with the same devices: two outputs (one with a long name) and one input.
class WaveServices : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "sim") {
            SimDeviceSet set;
            set.speakers.push_back({"Speaker A"});
            set.speakers.push_back({kLongName});
            set.microphones.push_back(
                {"Microphone", 48000, std::vector<std::int16_t>(48000, 1000)});
            UseWaveBackend(std::make_shared<SimBackend>(SimBackend::Clock::RealTime, set));
            return;
        }
        // Mirrors the simulated set: sinks a and b are the outputs, and a source remapped from the
        // monitor of sink feed is the only input, named Microphone.
        server_ = std::make_unique<PrivatePulseServer>(std::vector<std::string>{
            NullSink("a", "Speaker A"),
            NullSink("b", kLongName),
            "load-module module-null-sink sink_name=feed",
            "load-module module-remap-source source_name=microphone master=feed.monitor "
            "source_properties=device.description=Microphone",
        });
        // Asserting in SetUp ends the test when the daemon could not start, and prints its error
        // text.
        ASSERT_TRUE(server_->running()) << server_->error();
        UseWaveBackend(std::make_shared<PulseBackend>(server_->address()));
    }
    // Resetting to null makes the next test choose a backend again instead of reusing this one.
    void TearDown() override { UseWaveBackend(nullptr); }

    // What a user does in the desktop's sound settings: `simName` on the
    // simulated devices, `pulseName` (the server's own name) on the server.
    void ChooseDefault(WaveDirection direction, const std::string& simName,
                       const std::string& pulseName) {
        if (!server_) {
            auto sim = std::dynamic_pointer_cast<SimBackend>(WaveBackendInUse());
            ASSERT_TRUE(sim && sim->SetDefaultDevice(direction, simName));
            return;
        }
        // pactl -s aims the change at the private server rather than at the user's own.
        const std::string command =
            "pactl -s " + server_->address() +
            (direction == WaveDirection::Out ? " set-default-sink " : " set-default-source ") +
            pulseName;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    std::unique_ptr<PrivatePulseServer> server_;
};

TEST_P(WaveServices, ListsDevicesWithProductNamesCutTo31Characters) {
    // The server also lists sink feed as an output, so it has one device more than the simulated
    // set: 3 against 2.
    ASSERT_EQ(WaveOutDeviceCount(), 3u - (std::string(GetParam()) == "sim" ? 1 : 0));
    WaveDeviceCaps caps;
    ASSERT_EQ(WaveOutDeviceCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.productName, "Speaker A");
    EXPECT_NE(caps.formats & 0x400, 0u);
    ASSERT_EQ(WaveOutDeviceCaps(1, caps), MMSYSERR_NOERROR);
    // 30 bytes: the two-byte letter would end at byte 32, so it goes whole.
    EXPECT_STREQ(caps.productName, "Speaker with a rather long des");
    EXPECT_EQ(WaveOutDeviceCaps(9, caps), MMSYSERR_BADDEVICEID);
    // WAVE_MAPPER is accepted as an id, unlike 9.
    EXPECT_EQ(WaveOutDeviceCaps(WAVE_MAPPER, caps), MMSYSERR_NOERROR);

    // Inputs: the microphone only, never a monitor of an output.
    ASSERT_EQ(WaveInDeviceCount(), 1u);
    ASSERT_EQ(WaveInDeviceCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.productName, "Microphone");
}

TEST_P(WaveServices, WrittenBlocksComeBackDoneInOrderOnTheNamedThread) {
    std::unique_ptr<WaveOut> out;
    // Done messages go to GetCurrentThreadId, so this thread reads them with NextMessage.
    ASSERT_EQ(WaveOut::Open(out, 0, MakePcmFormat(48000, 16, 1), GetCurrentThreadId()),
              MMSYSERR_NOERROR);
    std::vector<char> data(5 * 960, 0);
    WaveHeader headers[5];
    for (int i = 0; i < 5; ++i) {
        headers[i].data = data.data() + i * 960;
        headers[i].bufferLength = 960;  // 10 ms
        ASSERT_EQ(out->Prepare(headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(out->Write(headers[i]), MMSYSERR_NOERROR);
    }
    // The last block is still queued right after Write, so Unprepare refuses it.
    EXPECT_EQ(out->Unprepare(headers[4]), WAVERR_STILLPLAYING);
    for (int i = 0; i < 5; ++i) {
        const auto message = NextMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->message, MM_WOM_DONE);
        EXPECT_EQ(message->wParam, out->handle());
        EXPECT_EQ(message->lParam, reinterpret_cast<LParam>(&headers[i]));
        EXPECT_EQ(headers[i].flags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    EXPECT_EQ(out->Unprepare(headers[4]), MMSYSERR_NOERROR);
    // Aggregate initialisation sets only data and bufferLength; flags stay 0, so without
    // WHDR_PREPARED Write must refuse it.
    WaveHeader unprepared{data.data(), 960};
    EXPECT_EQ(out->Write(unprepared), WAVERR_UNPREPARED);
}

TEST_P(WaveServices, ResetReturnsEveryQueuedBlockOfAPausedOutput) {
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(WaveOut::Open(out, 1, MakePcmFormat(22050, 8, 2), GetCurrentThreadId()),
              MMSYSERR_NOERROR);
    // Pausing before any Write keeps the queue from running. MakePcmFormat(22050, 8, 2) gives
    // blockAlign 2 and 44100 bytes per second, so each 44100-byte block holds one second and all
    // three are still queued when Reset comes.
    ASSERT_EQ(out->Pause(), MMSYSERR_NOERROR);
    std::vector<char> data(3 * 44100, 0x40);
    WaveHeader headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].data = data.data() + i * 44100;
        headers[i].bufferLength = 44100;
        ASSERT_EQ(out->Prepare(headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(out->Write(headers[i]), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(out->Reset(), MMSYSERR_NOERROR);
    // Reset returns the blocks oldest first.
    for (int i = 0; i < 3; ++i) {
        const auto message = NextMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->lParam, reinterpret_cast<LParam>(&headers[i]));
    }
}

TEST_P(WaveServices, InputFillsBlocksOnlyAfterStartAndStopReturnsThePartOne) {
    std::unique_ptr<WaveIn> in;
    // WAVE_MAPPER opens the default input, which is the only microphone on both backends.
    ASSERT_EQ(WaveIn::Open(in, WAVE_MAPPER, MakePcmFormat(48000, 16, 1), GetCurrentThreadId()),
              MMSYSERR_NOERROR);
    std::vector<char> data(3 * 1920);
    WaveHeader headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].data = data.data() + i * 1920;
        headers[i].bufferLength = 1920;  // 20 ms
        ASSERT_EQ(in->Prepare(headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(in->AddBuffer(headers[i]), MMSYSERR_NOERROR);
    }
    // The blocks were added before Start; input records only while running, so filling begins
    // here.
    ASSERT_EQ(in->Start(), MMSYSERR_NOERROR);
    for (int i = 0; i < 3; ++i) {
        const auto message = NextMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->message, MM_WIM_DATA);
        EXPECT_EQ(message->lParam, reinterpret_cast<LParam>(&headers[i]));
        // A full block reports its whole length as bytesRecorded.
        EXPECT_EQ(headers[i].bytesRecorded, 1920u);
    }
    // last reuses the first block's bytes, which are free again now that its message has come
    // back.
    WaveHeader last{data.data(), 1920};
    ASSERT_EQ(in->Prepare(last), MMSYSERR_NOERROR);
    // The first Reset stops input, so last, added afterwards, stays empty; the second Reset
    // returns it with 0 bytes.
    ASSERT_EQ(in->Reset(), MMSYSERR_NOERROR);
    ASSERT_EQ(in->AddBuffer(last), MMSYSERR_NOERROR);
    ASSERT_EQ(in->Reset(), MMSYSERR_NOERROR);
    const auto message = NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(last.bytesRecorded, 0u) << "a stopped input records nothing";
}

TEST_P(WaveServices, OpenRefusesBadFormatsAndUnknownDevices) {
    std::unique_ptr<WaveOut> out;
    // Each Open below breaks one rule: a blockAlign that disagrees with 16-bit mono (2), 24 bits,
    // three channels, and a non-PCM tag. A notify thread of 0 means no messages are posted.
    WaveFormat odd = MakePcmFormat(48000, 16, 1);
    odd.blockAlign = 4;
    EXPECT_EQ(WaveOut::Open(out, 0, odd, 0), WAVERR_BADFORMAT);
    EXPECT_EQ(WaveOut::Open(out, 0, MakePcmFormat(48000, 24, 1), 0), WAVERR_BADFORMAT);
    EXPECT_EQ(WaveOut::Open(out, 0, MakePcmFormat(48000, 16, 3), 0), WAVERR_BADFORMAT);
    WaveFormat adpcm = MakePcmFormat(48000, 16, 1);
    adpcm.formatTag = 2;
    EXPECT_EQ(WaveOut::Open(out, 0, adpcm, 0), WAVERR_BADFORMAT);
    // Device 5 and input 1 lie past the lists, which hold at most three outputs and exactly one
    // input.
    EXPECT_EQ(WaveOut::Open(out, 5, MakePcmFormat(48000, 16, 1), 0), MMSYSERR_BADDEVICEID);
    std::unique_ptr<WaveIn> in;
    EXPECT_EQ(WaveIn::Open(in, 1, MakePcmFormat(48000, 16, 1), 0), MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(out);
    EXPECT_FALSE(in);
}

TEST_P(WaveServices, TheDefaultDeviceIsTheOneTheDesktopChose) {
    // Each choice is made on both backends, by simName on the simulator and by sink name on the
    // server; the services must map it back to a list index.
    ChooseDefault(WaveDirection::Out, kLongName, "b");
    EXPECT_EQ(WaveOutDefaultDevice(), 1);
    ChooseDefault(WaveDirection::Out, "Speaker A", "a");
    EXPECT_EQ(WaveOutDefaultDevice(), 0);
    ChooseDefault(WaveDirection::In, "Microphone", "microphone");
    EXPECT_EQ(WaveInDefaultDevice(), 0);
    if (server_) {
        // An output's monitor is never listed as an input, so it is no
        // listed device's default either.
        ChooseDefault(WaveDirection::In, "", "a.monitor");
        // When no listed device is the default, the services answer WAVE_MAPPER.
        EXPECT_EQ(WaveInDefaultDevice(), WAVE_MAPPER);
    }
}

// Each TEST_P runs twice, with GetParam() returning "sim" and then "pulse".
INSTANTIATE_TEST_SUITE_P(Backends, WaveServices, ::testing::Values("sim", "pulse"));

TEST(PulseBackend, WithNoServerThereAreNoDevices) {
    // No server listens at this socket path, so every call behaves as if the sound system were
    // missing.
    UseWaveBackend(std::make_shared<PulseBackend>("unix:/nonexistent/zo-pulse/native"));
    EXPECT_EQ(WaveOutDeviceCount(), 0u);
    EXPECT_EQ(WaveInDeviceCount(), 0u);
    std::unique_ptr<WaveOut> out;
    EXPECT_EQ(WaveOut::Open(out, WAVE_MAPPER, MakePcmFormat(48000, 16, 1), 0), MMSYSERR_NODRIVER);
    UseWaveBackend(nullptr);
}

// A private server with one speaker, and an output on it whose blocks come
// back to this thread.
class PulseOutput : public ::testing::Test {
protected:
    void SetUp() override {
        server_ =
            std::make_unique<PrivatePulseServer>(std::vector<std::string>{NullSink("a", "A")});
        ASSERT_TRUE(server_->running()) << server_->error();
        UseWaveBackend(std::make_shared<PulseBackend>(server_->address()));
        ASSERT_EQ(WaveOut::Open(out_, 0, MakePcmFormat(48000, 16, 1), GetCurrentThreadId()),
                  MMSYSERR_NOERROR);
    }
    void TearDown() override {
        // The output closes first, while its backend and server still exist.
        out_.reset();
        UseWaveBackend(nullptr);
        // Blocks a reset returned leave nothing behind for the next test.
        Message left;
        while (MessageQueue::Current()->Peek(left, {}, PM_REMOVE)) {
        }
    }

    // Writes `count` blocks of `bytes` each.
    void WriteBlocks(std::size_t count, std::uint32_t bytes) {
        // Every block holds bytes of value 1 from one shared buffer; headers_ is rebuilt so each
        // header starts with flags 0.
        data_.assign(count * bytes, 1);
        headers_ = std::vector<WaveHeader>(count);
        for (std::size_t i = 0; i < count; ++i) {
            headers_[i].data = data_.data() + i * bytes;
            headers_[i].bufferLength = bytes;
            ASSERT_EQ(out_->Prepare(headers_[i]), MMSYSERR_NOERROR);
            ASSERT_EQ(out_->Write(headers_[i]), MMSYSERR_NOERROR);
        }
    }

    std::unique_ptr<PrivatePulseServer> server_;
    std::unique_ptr<WaveOut> out_;
    std::vector<char> data_;
    std::vector<WaveHeader> headers_;
};

TEST_F(PulseOutput, BlocksStillComeBackWhenTheServerGoesAway) {
    // 48 kHz 16-bit mono is 96000 bytes per second, so 19200 bytes make 200 ms.
    ASSERT_NO_FATAL_FAILURE(WriteBlocks(4, 19200));  // 200 ms each
    // Destroying the server stops the daemon; the queued blocks must still come back, in order.
    server_.reset();
    for (std::size_t i = 0; i < 4; ++i) {
        const auto message = NextMessage();
        ASSERT_TRUE(message) << "block " << i << " never came back";
        EXPECT_EQ(message->lParam, reinterpret_cast<LParam>(&headers_[i]));
    }
    EXPECT_EQ(WaveOutDeviceCount(), 0u);
}

// A server that stops for a moment, as on a busy machine, and then plays on:
// it finds the playback's buffer empty, and blocks still come back in order.
TEST_F(PulseOutput, PlaybackGoesOnAfterTheServerStallsTwice) {
    ASSERT_NO_FATAL_FAILURE(WriteBlocks(2, 9600));  // 100 ms each
    // Each block written back as it returns keeps the device playing.
    std::size_t returned = 0;
    // Each returned block is written again at once, alternating between headers 0 and 1, so the
    // device is fed for as long as the server runs.
    const auto playFor = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            const auto message = NextMessage();
            ASSERT_TRUE(message) << "a block never came back";
            // returned++ % 2 expects the two headers back alternately, in the order they were
            // written.
            WaveHeader& header = headers_[returned++ % 2];
            EXPECT_EQ(message->lParam, reinterpret_cast<LParam>(&header));
            ASSERT_EQ(out_->Write(header), MMSYSERR_NOERROR);
        }
    };
    for (int stall = 0; stall < 2; ++stall) {
        ASSERT_NO_FATAL_FAILURE(playFor(std::chrono::milliseconds(400)));
        ::kill(server_->pid(), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(server_->pid(), SIGCONT);
    }
    ASSERT_NO_FATAL_FAILURE(playFor(std::chrono::milliseconds(400)));
    // Reset returns whatever is still queued, and TearDown drains those messages.
    out_->Reset();
}

// The test above in a process of its own that traces: each time the server
// finds the playback dry, its buffer grows, and the trace says so.
TEST(PulseBackend, APlaybackThatRunsDryGrowsItsServerBufferAndSaysSo) {
    // "... holds N ms at the server" when the playback opens and after each
    // time it ran dry.
    std::vector<int> held;
    // dry counts the lines that say the playback ran dry; held collects the millisecond figure of
    // each line.
    int dry = 0;
    for (const std::string& line :
         zo::testing::TraceLinesOfTest("PulseOutput.PlaybackGoesOnAfterTheServerStallsTwice")) {
        if (line.find("wave: PulseAudio playback ") == std::string::npos) {
            continue;
        }
        const auto at = line.find("holds ");
        ASSERT_NE(at, std::string::npos) << line;
        // at + 6 skips "holds ", six characters, to the number that follows; atoi stops at the
        // next non-digit.
        held.push_back(std::atoi(line.c_str() + at + 6));
        dry += line.find("ran dry") != std::string::npos ? 1 : 0;
    }
    ASSERT_GE(dry, 2) << "a line for each stall";
    // One line when the playback opened, plus one per dry spell.
    ASSERT_EQ(held.size(), static_cast<std::size_t>(dry) + 1) << "and one when it opened";
    for (std::size_t i = 1; i < held.size(); ++i) {
        EXPECT_GT(held[i], held[i - 1]) << "grown each time it ran dry";
    }
}

}  // namespace
}  // namespace zo
