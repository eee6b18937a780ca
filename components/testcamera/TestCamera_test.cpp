/*
 * Tests the test pattern and the test camera that delivers it. The pattern tests draw and read
 * back a counter at several sizes, row orders and counters. They also check that the counter
 * survives a 2:1 reduction and that the bars move between frames. The camera test goes through
 * IAMStreamConfig: the list of capabilities, formats it refuses, and a size that is locked once
 * the pin is connected while the frame time can still change. It then runs a filter graph into a
 * SampleSink, whose callback runs on the streaming thread and fills a Received under its mutex
 * while the test thread waits on its condition variable.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "components/testcamera/TestCameraFilter.h"
#include "components/testcamera/TestPattern.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/SampleSink.h"

namespace zo {
namespace {

struct Picture {
    std::vector<std::uint8_t> bytes;
    CameraPicture view;
    Picture(std::int32_t width, std::int32_t height, bool bottomUp) {
        // Rows of 24-bit pixels are padded to a multiple of 4 bytes: width 641 gives 1923 bytes,
        // rounded up to 1924.
        std::int32_t stride = (width * 3 + 3) / 4 * 4;
        // 0x55 is neither below 64 nor above 192, so any pixel the drawing skipped cannot be read
        // as a black or white cell.
        bytes.assign(static_cast<std::size_t>(stride * height), 0x55);
        view = {bytes.data(), stride, width, height, bottomUp};
    }
};

TEST(TestPattern, CarriesItsCounterAtAnySizeAndRowOrderAndOnlyUpright) {
    // The sizes are the smallest readable picture, two capture sizes and an odd size where 16
    // cells do not divide the width evenly.
    for (auto [width, height] : {std::pair{16, 8}, {320, 240}, {641, 481}, {1280, 720}}) {
        for (bool bottomUp : {false, true}) {
            for (std::uint32_t counter : {0u, 1u, 0xABCDu, 0x1FFFFu}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " bottomUp "
                                                << bottomUp << " counter " << counter);
                Picture picture(width, height, bottomUp);
                DrawTestPattern(picture.view, counter);
                // Only the low 16 bits are carried, so 0x1FFFF reads back as 0xFFFF.
                EXPECT_EQ(ReadTestPatternCounter(picture.view), counter & 0xFFFF);
                // Read the other way up, the picture is not the pattern.
                CameraPicture flipped = picture.view;
                // With the row order flipped, the reader's blue check lands in the top band's last
                // cell, which is black or white, so the reader gives nothing.
                flipped.bottomUp = !bottomUp;
                EXPECT_EQ(ReadTestPatternCounter(flipped), std::nullopt);
            }
        }
    }
}

// The reduced copy keeps every second pixel of every second row: 640 / 16 gives 40-pixel cells and
// a 60-row band, which become 20 pixels and 30 rows, still wide enough for the reader's samples.
TEST(TestPattern, SurvivesHalvingAndTheBarsMove) {
    Picture big(640, 480, false), small(320, 240, false);
    DrawTestPattern(big.view, 77);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x)
            std::memcpy(small.view.Row(y) + x * 3, big.view.Row(2 * y) + 2 * x * 3, 3);
    }
    EXPECT_EQ(ReadTestPatternCounter(small.view), 77);

    Picture next(640, 480, false);
    DrawTestPattern(next.view, 78);
    // The middle of the picture moved 4 pixels to the right.
    EXPECT_EQ(std::memcmp(big.view.Row(240), next.view.Row(240) + 12, (640 - 4) * 3), 0);
    // The unshifted rows must differ, or the comparison above would pass for bars that never move.
    EXPECT_NE(std::memcmp(big.view.Row(240), next.view.Row(240), 640 * 3), 0);
}

// Shared between the sink's streaming thread and the test thread under `mutex`. width and height
// hold the last sample's header, and height keeps its sign.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<REFERENCE_TIME> starts;
    std::vector<std::optional<std::uint16_t>> counters;
    std::int32_t width = 0, height = 0;
};

ComPtr<SampleSink> SinkFor(Received& received) {
    auto callback = [&received](IMediaSample* sample, const CMediaType& type) {
        const BITMAPINFOHEADER& header = type.VideoInfo()->bmiHeader;
        std::uint8_t* data = nullptr;
        sample->GetPointer(&data);
        // The stride follows the same 4-byte row rule as Picture. A positive biHeight means
        // bottom-up rows, so the reader is given the row order the sample declares.
        CameraPicture picture{data, (header.biWidth * 3 + 3) / 4 * 4, header.biWidth,
                              std::abs(header.biHeight), header.biHeight > 0};
        REFERENCE_TIME start = 0, end = 0;
        sample->GetTime(&start, &end);
        std::lock_guard lock(received.mutex);
        received.starts.push_back(start);
        received.counters.push_back(ReadTestPatternCounter(picture));
        received.width = header.biWidth;
        received.height = header.biHeight;
        received.arrived.notify_all();
    };
    return ComPtr<SampleSink>::Adopt(new SampleSink(nullptr, callback));
}

TEST(TestCamera, NegotiatesThroughStreamConfigAndDeliversCountedFramesAtItsRate) {
    RegisterMediaClasses();
    auto camera = ComPtr<IBaseFilter>::Adopt(NewComObject<TestCameraFilter>());
    ComPtr<IPin> capture;
    ASSERT_EQ(camera->FindPin("Capture", capture.Put()), S_OK);
    auto config = capture.As<IAMStreamConfig>();
    ASSERT_TRUE(config);

    std::int32_t count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // 128 is the size of VIDEO_STREAM_CONFIG_CAPS, the structure GetStreamCaps fills below.
    EXPECT_EQ(size, 128);
    std::vector<std::pair<int, int>> sizes;
    for (std::int32_t i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<std::uint8_t*>(&caps)), S_OK);
        sizes.emplace_back(caps.InputSize.cx, caps.InputSize.cy);
        // 666666 units of 100 ns is one fifteenth of a second, so every size must allow at least
        // 15 pictures a second.
        EXPECT_LE(caps.MinFrameInterval, 666666);
        DeleteMediaType(type);
    }
    EXPECT_EQ(sizes,
              (std::vector<std::pair<int, int>>{{640, 480}, {320, 240}, {160, 120}, {1280, 720}}));

    struct Refused {
        int width, height;
        REFERENCE_TIME frameTime;
    };
    // Refused in turn: height 0, a width not offered, a negative width, 50,000 (200 pictures a
    // second, above 60) and 100,000,000 (10 seconds, below 1 a second).
    for (Refused r : {Refused{320, 0, 0}, Refused{321, 240, 0}, Refused{-320, 240, 0},
                      Refused{320, 240, 50'000}, Refused{320, 240, 100'000'000}}) {
        CMediaType type;
        MakeRgb24VideoType(&type, r.width, r.height, r.frameTime);
        EXPECT_EQ(config->SetFormat(&type), VFW_E_INVALIDMEDIATYPE)
            << r.width << "x" << r.height << " at " << r.frameTime;
    }
    CMediaType wanted;
    MakeRgb24VideoType(&wanted, 1280, 720, 666666);
    ASSERT_EQ(config->SetFormat(&wanted), S_OK);

    Received received;
    auto sink = SinkFor(received);
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
    graph->AddFilter(camera.Get(), "Cap");
    graph->AddFilter(sink.Get(), "Sink");
    ASSERT_EQ(graph->Connect(capture.Get(), sink->InputPin()), S_OK);

    CMediaType other;
    MakeRgb24VideoType(&other, 320, 240, 666666);
    EXPECT_EQ(config->SetFormat(&other), VFW_E_WRONG_STATE) << "the size stays while connected";
    CMediaType faster;
    MakeRgb24VideoType(&faster, 1280, 720, 333333);
    // 333333 is 30 pictures a second. A change of frame time alone is accepted while connected.
    EXPECT_EQ(config->SetFormat(&faster), S_OK);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat)->AvgTimePerFrame, 333333);
    DeleteMediaType(current);

    auto control = graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    {
        std::unique_lock lock(received.mutex);
        // The predicate guards against spurious wakeups. Ten seconds leaves room for the four
        // frames at 30 a second on a slow machine.
        ASSERT_TRUE(received.arrived.wait_for(lock, std::chrono::seconds(10),
                                              [&] { return received.starts.size() >= 4; }));
    }
    control->Stop();
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.width, 1280) << "the format set before connecting is proposed first";
    EXPECT_EQ(received.height, 720);
    for (std::size_t i = 0; i < 4; ++i) {
        // Start times are the frame index times the frame time and counters begin at 0, because
        // both restart when streaming starts.
        EXPECT_EQ(received.starts[i], static_cast<REFERENCE_TIME>(i) * 333333);
        EXPECT_EQ(received.counters[i], i);
    }
}

}  // namespace
}  // namespace zo
