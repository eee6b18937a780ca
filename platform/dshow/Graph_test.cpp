/*
 * Tests the media graph end to end and the parts it is built from. A CountingSource feeds a
 * SampleSink through a FilterGraph. The sink's callback runs on the streaming thread and records
 * each sample's first byte and negotiated width in a Received record guarded by its mutex. WaitFor
 * blocks the test thread until enough samples have arrived. Further tests walk a table of type
 * negotiations, race the allocator's blocking GetBuffer against a second thread, and check the
 * media-type layout and deep copy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/FilterGraph.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/dshow/SampleSink.h"
#include "platform/dshow/Source.h"

namespace zo {
namespace {

// Uses the defaults of MakeRgb24VideoType: frame time 0 and a format block the size of VIDEOINFO,
// so VideoInfo() is non-null.
CMediaType VideoType(int width, int height) {
    CMediaType type;
    MakeRgb24VideoType(&type, width, height);
    return type;
}

// A source that proposes 8x8 and 4x4 video, takes any width of 4 or more,
// and writes a running number into each sample.
class CountingSource final : public CSource {
public:
    CountingSource() : CSource("Counting", GUID_NULL) { AddPin(std::make_unique<Stream>(this)); }
    std::atomic<int> threadStarts{0};

private:
    class Stream final : public CSourceStream {
    public:
        explicit Stream(CountingSource* source) : CSourceStream(source, "Out"), source_(source) {}
        // Proposes 8x8 at position 0 and 4x4 at position 1; position 2 and later end the
        // enumeration with VFW_S_NO_MORE_ITEMS.
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position > 1)
                return VFW_S_NO_MORE_ITEMS;
            *type = VideoType(position == 0 ? 8 : 4, position == 0 ? 8 : 4);
            return S_OK;
        }
        // A format block shorter than a video-info header gives a null info and a refusal. The 2x2
        // negotiation case below fails here with E_INVALIDARG because its width is under 4.
        HRESULT CheckMediaType(const CMediaType* type) override {
            VIDEOINFOHEADER* info = type->VideoInfo();
            return type->subtype == MEDIASUBTYPE_RGB24 && info && info->bmiHeader.biWidth >= 4
                       ? S_OK
                       : E_INVALIDARG;
        }
        // Asks for two buffers of the connected type's sample size. For 8x8 RGB24 that is
        // (8*24+31)/32*4 = 24 bytes a row, times 8 rows = 192 bytes. The properties actually
        // granted are not checked.
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            request->cBuffers = 2;
            request->cbBuffer = static_cast<std::int32_t>(CurrentMediaType().lSampleSize);
            ALLOCATOR_PROPERTIES actual;
            return allocator->SetProperties(request, &actual);
        }
        // Resets the counter each time a streaming thread starts, so every Run numbers samples
        // from 0 again; the first test counts these starts.
        HRESULT OnThreadCreate() override {
            ++source_->threadStarts;
            count_ = 0;
            return S_OK;
        }
        // Only byte 0 is written; the uint8_t cast wraps the number after 255.
        HRESULT FillBuffer(IMediaSample* sample) override {
            std::uint8_t* data = nullptr;
            sample->GetPointer(&data);
            data[0] = static_cast<std::uint8_t>(count_++);
            return S_OK;
        }

    private:
        CountingSource* source_;
        int count_ = 0;
    };
    ~CountingSource() override = default;
};

// Shared between the sink callback's thread and the test thread; every field is read and written
// under mutex.
struct Received {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> values;
    int width = 0;

    // A failing ASSERT here returns only from WaitFor, not from the calling test. The 10-second
    // bound keeps a stalled graph from hanging the run.
    void WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return values.size() >= count; }));
    }
};

// The sink takes only types with a video-info header at least minWidth wide; the default 0 takes
// any width. The callback holds received by reference, so the Received must outlive streaming.
ComPtr<SampleSink> MakeSink(Received& received, int minWidth = 0) {
    auto accept = [minWidth](const CMediaType& type) {
        VIDEOINFOHEADER* info = type.VideoInfo();
        return info != nullptr && info->bmiHeader.biWidth >= minWidth;
    };
    // Each delivery appends the sample's first byte, records the current width and wakes any
    // WaitFor.
    auto callback = [&received](IMediaSample* sample, const CMediaType& type) {
        std::uint8_t* data = nullptr;
        sample->GetPointer(&data);
        std::lock_guard lock(received.mutex);
        received.values.push_back(data[0]);
        received.width = type.VideoInfo()->bmiHeader.biWidth;
        received.arrived.notify_all();
    };
    return ComPtr<SampleSink>::Adopt(new SampleSink(accept, callback));
}

ComPtr<IPin> PinOf(IBaseFilter* filter, const char* name) {
    ComPtr<IPin> pin;
    filter->FindPin(name, pin.Put());
    return pin;
}

TEST(FilterGraph, StreamsFromASourceUntilStoppedAndRestartsTheThread) {
    RegisterMediaClasses();
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
    auto source = ComPtr<CountingSource>::Adopt(new CountingSource);
    Received received;
    ComPtr<SampleSink> sink = MakeSink(received);
    ASSERT_EQ(graph->AddFilter(source.Get(), "Cap"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), "Sink"), S_OK);
    // Adding a filter already in the graph under a second name is refused with E_INVALIDARG.
    EXPECT_EQ(graph->AddFilter(sink.Get(), "Other"), E_INVALIDARG);

    ASSERT_EQ(graph->Connect(PinOf(source.Get(), "Out").Get(), sink->InputPin()), S_OK);
    // A pin that is already connected cannot be connected again.
    EXPECT_EQ(graph->Connect(PinOf(source.Get(), "Out").Get(), sink->InputPin()),
              VFW_E_ALREADY_CONNECTED);

    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    received.WaitFor(5);
    EXPECT_EQ(source->GetPinCount(), 1);
    // Removing a filter while the graph runs is refused; Stop must come first.
    EXPECT_EQ(graph->RemoveFilter(sink.Get()), VFW_E_NOT_STOPPED);
    ASSERT_EQ(control->Stop(), S_OK);
    {
        std::lock_guard lock(received.mutex);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(received.values[i], static_cast<int>(i));
        // The sink's minimum width is 0, so the source's first proposal (8x8) is taken.
        EXPECT_EQ(received.width, 8) << "the source's first proposal wins";
        // Cleared so the second run's first value lands at index 0.
        received.values.clear();
    }
    ASSERT_EQ(control->Run(), S_OK);
    received.WaitFor(1);
    control->Stop();
    // One thread start per Run.
    EXPECT_EQ(source->threadStarts.load(), 2);
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.values[0], 0) << "each run starts the stream anew";
}

// Traces for the cases: min 6 takes the 8x8 proposal; min 9 refuses both 8 and 4. videoOnly gives
// only the major type, so 8x8 fills in the rest. wide (640) passes both pins. narrow fails the
// source's width check. min 700 lets the source accept 640 but the sink refuse it.
TEST(FilterGraph, NegotiatesTheFirstTypeBothPinsAcceptOrRefuses) {
    struct Case {
        int sinkMinWidth;
        const CMediaType* given;
        HRESULT result;
        int width;
    };
    CMediaType wide = VideoType(640, 480), narrow = VideoType(2, 2);
    CMediaType videoOnly;
    videoOnly.majortype = MEDIATYPE_Video;
    const Case cases[] = {
        {0, nullptr, S_OK, 8},
        {6, nullptr, S_OK, 8},
        {0, &videoOnly, S_OK, 8},
        {9, nullptr, VFW_E_TYPE_NOT_ACCEPTED, 0},
        {0, &wide, S_OK, 640},
        {0, &narrow, E_INVALIDARG, 0},
        {700, &wide, VFW_E_TYPE_NOT_ACCEPTED, 0},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh graph, source and sink so that no connection carries over
        // between cases.
        ComPtr<IGraphBuilder> graph = ComPtr<IGraphBuilder>::Adopt(new FilterGraph);
        auto source = ComPtr<CountingSource>::Adopt(new CountingSource);
        Received received;
        ComPtr<SampleSink> sink = MakeSink(received, c.sinkMinWidth);
        graph->AddFilter(source.Get(), "Cap");
        graph->AddFilter(sink.Get(), "Sink");
        ComPtr<IPin> out = PinOf(source.Get(), "Out");
        EXPECT_EQ(graph->ConnectDirect(out.Get(), sink->InputPin(), c.given), c.result)
            << c.sinkMinWidth;
        CMediaType connected;
        if (c.result == S_OK) {
            ASSERT_EQ(sink->InputPin()->ConnectionMediaType(&connected), S_OK);
            EXPECT_EQ(connected.VideoInfo()->bmiHeader.biWidth, c.width);
        } else {
            // After a refused connection, neither end reports a peer or a connection type.
            EXPECT_EQ(out->ConnectedTo(ComPtr<IPin>().Put()), VFW_E_NOT_CONNECTED);
            EXPECT_EQ(sink->InputPin()->ConnectionMediaType(&connected), VFW_E_NOT_CONNECTED);
        }
    }
}

// One pool sample is held by the test while a waiter thread blocks for it. Releasing it lets the
// waiter get the same sample with its times, flags and type cleared. The waiter's next request
// blocks until Decommit wakes it with VFW_E_NOT_COMMITTED.
TEST(MemAllocator, WaitsForFreeSamplesAndWakesWaitersOnDecommit) {
    auto allocator = ComPtr<IMemAllocator>::Adopt(new CMemAllocator);
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
    // One buffer of 100 bytes, aligned to 16, with no prefix.
    ALLOCATOR_PROPERTIES request{1, 100, 16, 0}, actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

    ASSERT_EQ(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0), S_OK);
    std::uint8_t* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(sample->GetSize(), 100);
    REFERENCE_TIME start = 5, end = 10;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(true);
    CMediaType type = VideoType(4, 4);
    sample->SetMediaType(&type);

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        ComPtr<IMediaSample> second;
        EXPECT_EQ(allocator->GetBuffer(second.Put(), nullptr, nullptr, 0), S_OK);
        REFERENCE_TIME s, e;
        EXPECT_EQ(second->GetTime(&s, &e), VFW_E_SAMPLE_TIME_NOT_SET) << "flags are cleared";
        EXPECT_EQ(second->IsSyncPoint(), S_FALSE);
        AM_MEDIA_TYPE* none = nullptr;
        EXPECT_EQ(second->GetMediaType(&none), S_FALSE);
        woke = true;
        ComPtr<IMediaSample> third;  // blocks: the only sample is out again
        EXPECT_EQ(allocator->GetBuffer(third.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    });
    // The short sleep gives the waiter time to reach its blocking GetBuffer; woke still false
    // shows it is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke) << "the only sample is still out";
    // Dropping the last reference sends the sample back through ReleaseBuffer, which wakes the
    // waiter.
    sample.Reset();
    while (!woke)
        std::this_thread::yield();
    // The waiter is now blocked on its third request; Decommit is what lets it return, and join
    // would hang without it.
    allocator->Decommit();
    waiter.join();
}

TEST(MediaType, KeepsTheWindowsLayoutAndCopiesDeeply) {
    // Offset 40 is two 16-byte RECTs plus two 4-byte counters; the 8-byte frame time then puts
    // bmiHeader at 48.
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, AvgTimePerFrame), 40u);
    EXPECT_EQ(offsetof(VIDEOINFOHEADER, bmiHeader), 48u);
    CMediaType original = VideoType(322, -240);
    // Width 322 at 24 bits is 7728 bits, rounded up to 242 words = 968 bytes a row. The negative
    // height counts as 240 rows.
    EXPECT_EQ(original.VideoInfo()->bmiHeader.biSizeImage, 968u * 240u) << "rows padded to 4";
    CMediaType copy(original);
    EXPECT_NE(copy.pbFormat, original.pbFormat);
    original.VideoInfo()->bmiHeader.biWidth = 1;
    EXPECT_EQ(copy.VideoInfo()->bmiHeader.biWidth, 322);
    // One byte short of the header makes VideoInfo refuse the block.
    copy.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) - 1);
    EXPECT_EQ(copy.VideoInfo(), nullptr) << "a short block is no video-info header";
}

}  // namespace
}  // namespace zo
