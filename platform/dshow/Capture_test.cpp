// The capture graph builder, the sample grabber and the default video
// renderer, driven as a camera client drives them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/GrabberInterfaces.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/VideoRenderer.h"

namespace zo {
namespace {

// Six pixels of 3 bytes make 18 bytes per row, stored padded to a 20-byte stride, so one whole
// sample is 20 * 4 = 80 bytes.
constexpr int kWidth = 6;  // rows of 18 bytes, padded to 20
constexpr int kHeight = 4;
constexpr int kStride = 20;

// A camera with a capture pin (and a preview pin when asked) proposing one
// bottom-up 24-bit picture whose stored row r holds the value 10 * r + n for
// the n-th sample. `shortBy` bytes are cut off each sample's length.
class PatternCamera final : public CSource {
public:
    // The capture pin always exists and the preview pin only with withPreview, so tests can check
    // RenderStream falling back from a preview request to the capture pin.
    explicit PatternCamera(bool withPreview, int height = kHeight) : CSource("Pattern", GUID_NULL) {
        AddPin(std::make_unique<Stream>(this, "Capture", PIN_CATEGORY_CAPTURE, height));
        if (withPreview)
            AddPin(std::make_unique<Stream>(this, "Preview", PIN_CATEGORY_PREVIEW, height));
    }
    // FillBuffer reads this for every sample, so a value set before Run shortens each sample by
    // that many bytes.
    int shortBy = 0;

private:
    // Reports its own category_ through IKsPropertySet so the builder can tell capture from
    // preview pins. The IUnknown methods forward to CSourceStream so both bases share one
    // reference count.
    class Stream final : public CSourceStream, public IKsPropertySet {
    public:
        Stream(PatternCamera* camera, const char* name, const Guid& category, int height)
            : CSourceStream(camera, name), camera_(camera), category_(category), height_(height) {}
        HRESULT QueryInterface(const IID& iid, void** out) override {
            return CSourceStream::QueryInterface(iid, out);
        }
        std::uint32_t AddRef() override { return CSourceStream::AddRef(); }
        std::uint32_t Release() override { return CSourceStream::Release(); }

        // Only position 0 has a type; any later position ends the list.
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position > 0)
                return VFW_S_NO_MORE_ITEMS;
            return MakeRgb24VideoType(type, kWidth, height_);
        }
        // Accepts any type IsRgb24Video allows with the limit 1 << 20, not only the exact type
        // GetMediaType proposes.
        HRESULT CheckMediaType(const CMediaType* type) override {
            return IsRgb24Video(*type, 1 << 20) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        // Asks for two buffers, each the size of one sample of the connected type; the allocator's
        // actual settings are not checked.
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
            request->cBuffers = 2;
            request->cbBuffer = static_cast<std::int32_t>(CurrentMediaType().lSampleSize);
            ALLOCATOR_PROPERTIES actual;
            return allocator->SetProperties(request, &actual);
        }
        HRESULT FillBuffer(IMediaSample* sample) override {
            std::uint8_t* data = nullptr;
            sample->GetPointer(&data);
            // Every byte of stored row r gets 10 * r + n_, always over kHeight rows. For example,
            // the third sample (n_ = 2) has rows 2, 12, 22 and 32.
            for (int r = 0; r < kHeight; ++r)
                std::fill_n(data + r * kStride, kStride, static_cast<std::uint8_t>(10 * r + n_));
            ++n_;
            // With shortBy above 0 the data length falls below the buffer size, which makes the
            // renderer drop the sample.
            sample->SetActualDataLength(sample->GetSize() - camera_->shortBy);
            // n_ was already incremented, so sample n starts at (n + 1) * 1,000,000 units. At 100
            // ns per unit, consecutive samples are 0.1 s apart.
            REFERENCE_TIME start = n_ * 1'000'000, end = start + 1'000'000;
            sample->SetTime(&start, &end);
            // Holds each sample 2 ms, so samples arrive at a bounded rate rather than as fast as
            // the thread can loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return S_OK;
        }
        HRESULT Set(const Guid&, std::uint32_t, void*, std::uint32_t, void*,
                    std::uint32_t) override {
            return E_NOTIMPL;
        }
        HRESULT Get(const Guid& set, std::uint32_t id, void*, std::uint32_t, void* data,
                    std::uint32_t size, std::uint32_t* returned) override {
            return GetPinCategoryProperty(set, id, data, size, returned, category_);
        }
        HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) override {
            return QueryPinCategorySupport(set, id, support);
        }

    protected:
        // Exposing IKsPropertySet lets FindInterface and PinCategory read the category; everything
        // else comes from CSourceStream.
        void* FindInterface(const IID& iid) override {
            if (iid == IKsPropertySet::kIid)
                return static_cast<IKsPropertySet*>(this);
            return CSourceStream::FindInterface(iid);
        }

    private:
        PatternCamera* camera_;
        Guid category_;
        int height_;
        int n_ = 0;
    };
    ~PatternCamera() override = default;
};

// Counts what reaches it; AddRef and Release do nothing, as it lives on the stack.
class RecordingCallback final : public ISampleGrabberCB {
public:
    // Hands out no interfaces; the grabber gets the pointer directly through SetCallback.
    HRESULT QueryInterface(const IID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts never reach zero, so nothing is ever freed. The object must outlive the graph,
    // which is why tests declare it before Graph.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    // Records length -1 and first byte 0, so results show that kind 0 routed the sample here
    // rather than to BufferCB.
    HRESULT SampleCB(double time, IMediaSample*) override {
        Note(time, 0, -1);
        return S_OK;
    }
    HRESULT BufferCB(double time, std::uint8_t* buffer, std::int32_t length) override {
        Note(time, buffer[0], length);
        return S_OK;
    }
    // Waits at most 10 seconds for count callbacks, failing the test instead of hanging if samples
    // stop.
    void WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(10),
                                      [&] { return firstBytes.size() >= count; }));
    }

    // The streaming thread writes these vectors. Read them under mutex_ or after the graph has
    // stopped.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<int> firstBytes;
    std::vector<int> lengths;
    std::vector<double> times;

private:
    // Appends to all three vectors under one lock, so index i in each refers to the same sample.
    void Note(double time, int first, int length) {
        std::lock_guard lock(mutex_);
        firstBytes.push_back(first);
        lengths.push_back(length);
        times.push_back(time);
        arrived_.notify_all();
    }
};

// Holds what each test shares: a filter graph bound to a capture graph builder, and a sample
// grabber that is not yet in the graph.
struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IMediaControl> control;

    Graph() {
        // The in-process classes must be registered before CoCreateInstance can make them.
        RegisterMediaClasses();
        EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, builder), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
        EXPECT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_SampleGrabber, grabberFilter), S_OK);
        grabber = grabberFilter.As<ISampleGrabber>();
        control = graph.As<IMediaControl>();
    }
    // The destructor body runs before the members are released, so streaming stops while the graph
    // and any callback declared earlier still exist.
    ~Graph() { control->Stop(); }
};

// Looks up the renderer under the name RenderStream gives the one it adds.
ComPtr<IVideoFrameSource> RendererOf(IGraphBuilder* graph) {
    ComPtr<IBaseFilter> renderer;
    graph->FindFilterByName("Video Renderer", renderer.Put());
    return renderer.As<IVideoFrameSource>();
}

TEST(CaptureGraph, PreviewFallsBackToTheCapturePinThroughTheGrabberToARenderer) {
    // Runs twice: without a preview pin, RenderStream should fall back to the capture pin and give
    // VFW_S_NOPREVIEWPIN; with one, it should use it and give S_OK.
    for (bool withPreview : {false, true}) {
        SCOPED_TRACE(withPreview ? "with a preview pin" : "capture pin only");
        RecordingCallback callback;  // outlives the graph that holds it
        Graph g;
        auto camera = ComPtr<PatternCamera>::Adopt(new PatternCamera(withPreview));
        ASSERT_EQ(g.graph->AddFilter(camera.Get(), "Cap"), S_OK);
        CMediaType video;
        video.majortype = MEDIATYPE_Video;
        video.subtype = MEDIASUBTYPE_RGB24;
        // Setting the type before the grabber is connected makes RenderStream negotiate that type.
        ASSERT_EQ(g.grabber->SetMediaType(&video), S_OK);
        ASSERT_EQ(g.graph->AddFilter(g.grabberFilter.Get(), "Grabber"), S_OK);

        // A null renderer makes RenderStream add a default video renderer after the grabber.
        HRESULT result = g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                                 static_cast<IBaseFilter*>(camera.Get()),
                                                 g.grabberFilter.Get(), nullptr);
        EXPECT_EQ(result, withPreview ? S_OK : VFW_S_NOPREVIEWPIN);
        ComPtr<IPin> used, peer;
        // The pin expected to be used is checked through its connection: its peer must belong to
        // the grabber.
        camera->FindPin(withPreview ? "Preview" : "Capture", used.Put());
        ASSERT_EQ(used->ConnectedTo(peer.Put()), S_OK);
        PIN_INFO info{};
        peer->QueryPinInfo(&info);
        EXPECT_EQ(info.pFilter, g.grabberFilter.Get());
        // QueryPinInfo hands back the filter with a reference, which is released here.
        info.pFilter->Release();

        CMediaType connected;
        ASSERT_EQ(g.grabber->GetConnectedMediaType(&connected), S_OK);
        EXPECT_EQ(connected.VideoInfo()->bmiHeader.biWidth, kWidth);

        // Kind 1 routes samples to BufferCB, so lengths hold real sizes.
        ASSERT_EQ(g.grabber->SetCallback(&callback, 1), S_OK);
        ASSERT_EQ(g.control->Run(), S_OK);
        callback.WaitFor(3);
        g.control->Stop();

        // The buffer callback sees whole samples with their times in seconds.
        EXPECT_EQ(callback.lengths[0], kStride * kHeight);
        // FillBuffer adds one to n_ per sample, and the first byte is stored row 0, whose value is
        // n, so consecutive samples differ by one.
        EXPECT_EQ(callback.firstBytes[1], callback.firstBytes[0] + 1);
        // The samples are 1,000,000 units apart, which the callback receives as 0.1 seconds.
        EXPECT_NEAR(callback.times[1] - callback.times[0], 0.1, 1e-9);

        // The renderer keeps the latest frame with its top row first.
        std::vector<std::uint8_t> pixels;
        std::int32_t width = 0, height = 0;
        std::uint64_t sequence = 0;
        ASSERT_EQ(RendererOf(g.graph.Get())->GetLatestFrame(&pixels, &width, &height, &sequence),
                  S_OK);
        // The frame has no row padding: 6 * 3 * 4 = 72 bytes, against the 80-byte stored sample.
        ASSERT_EQ(pixels.size(), std::size_t{kWidth * 3 * kHeight});
        EXPECT_GE(sequence, 2u);
        // Top row first means the frame's last byte comes from stored row 0 (value n) and its
        // first from stored row 3 (30 + n).
        int n = pixels.back();  // the bottom row is stored first: value n
        EXPECT_EQ(pixels.front(), 10 * (kHeight - 1) + n);
    }
}

// FindInterface works on a filter outside the builder's graph; only RenderStream, at the end,
// needs the source in the graph.
TEST(CaptureGraph, FindsInterfacesOnThePinOfTheCategoryOrTheFilter) {
    Graph g;
    auto camera = ComPtr<PatternCamera>::Adopt(new PatternCamera(true));
    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(g.builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(),
                                       IKsPropertySet::kIid, properties.PutVoid()),
              S_OK);
    ComPtr<IPin> preview;
    camera->FindPin("Preview", preview.Put());
    EXPECT_EQ(PinCategory(preview.Get()), PIN_CATEGORY_PREVIEW);
    // The IKsPropertySet found is on the preview pin object itself, so asking it for IPin gives
    // that same pin.
    EXPECT_EQ(properties.As<IPin>(), preview);

    // Starts non-null to show that a failed FindInterface clears the output.
    void* out = reinterpret_cast<void*>(1);
    // The pattern camera's pins expose no IAMStreamConfig, so the search fails.
    EXPECT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(),
                                       IAMStreamConfig::kIid, &out),
              E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ComPtr<IKsPropertySet> onAnyPin;
    // With no category or type, the filter and then any of its pins may answer.
    EXPECT_EQ(g.builder->FindInterface(nullptr, nullptr, camera.Get(), IKsPropertySet::kIid,
                                       onAnyPin.PutVoid()),
              S_OK);
    // The camera was never added to g.graph. The renderer RenderStream made for the attempt must
    // also be removed, as the next check shows.
    EXPECT_EQ(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                      static_cast<IBaseFilter*>(camera.Get()), nullptr, nullptr),
              VFW_E_NOT_IN_GRAPH)
        << "the source must be in the builder's graph";
    ComPtr<IBaseFilter> renderer;
    EXPECT_EQ(g.graph->FindFilterByName("Video Renderer", renderer.Put()), VFW_E_NOT_FOUND)
        << "the renderer made for the failed stream is gone again";
}

TEST(CaptureGraph, GraphWindowIsTheRenderersAndAbsentWithoutOne) {
    Graph g;
    // The graph answers IVideoWindow itself but passes calls on to a renderer; with no renderer
    // yet they give E_NOINTERFACE.
    auto window = g.graph.As<IVideoWindow>();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->put_Owner(42), E_NOINTERFACE);

    auto camera = ComPtr<PatternCamera>::Adopt(new PatternCamera(false));
    g.graph->AddFilter(camera.Get(), "Cap");
    // Without a preview pin this falls back to the capture pin, and the null intermediate puts the
    // new renderer straight after it.
    ASSERT_TRUE(Succeeded(g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video,
                                                  static_cast<IBaseFilter*>(camera.Get()), nullptr,
                                                  nullptr)));
    EXPECT_EQ(window->put_Owner(42), S_OK);
    EXPECT_EQ(window->put_WindowStyle(0x44000000), S_OK);
    EXPECT_EQ(window->SetWindowPosition(0, 0, 320, 239), S_OK);
    EXPECT_EQ(window->put_Visible(0), S_OK);
    // Reading back through the renderer's own IVideoWindow shows that the graph passed each
    // setting on.
    ComPtr<IBaseFilter> renderer;
    g.graph->FindFilterByName("Video Renderer", renderer.Put());
    auto own = renderer.As<IVideoWindow>();
    std::intptr_t owner = 0;
    std::int32_t style = 0, visible = -1, left = 1, top = 1, width = 0, height = 0;
    own->get_Owner(&owner);
    own->get_WindowStyle(&style);
    own->get_Visible(&visible);
    own->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(owner, 42);
    EXPECT_EQ(style, 0x44000000);
    EXPECT_EQ(visible, 0);
    // Of the window position, only the height is checked.
    EXPECT_EQ(height, 239);
}

TEST(SampleGrabber, TakesOnlyItsTypeAndHonoursOneShotBufferingAndCallbackKind) {
    {
        Graph g;
        auto camera = ComPtr<PatternCamera>::Adopt(new PatternCamera(false));
        g.graph->AddFilter(camera.Get(), "Cap");
        g.graph->AddFilter(g.grabberFilter.Get(), "Grabber");
        CMediaType audio;
        // This major type differs from the video type the camera proposes, so the grabber refuses
        // every type offered.
        audio.majortype = Guid::FromLiteral("73647561-0000-0010-8000-00AA00389B71");
        g.grabber->SetMediaType(&audio);
        EXPECT_TRUE(Failed(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr,
                                                   static_cast<IBaseFilter*>(camera.Get()),
                                                   g.grabberFilter.Get(), nullptr)));
        CMediaType none;
        EXPECT_EQ(g.grabber->GetConnectedMediaType(&none), VFW_E_NOT_CONNECTED);
        // SetCallback rejects kind 2, even when the callback is null.
        EXPECT_EQ(g.grabber->SetCallback(nullptr, 2), E_INVALIDARG);
    }
    RecordingCallback callback;
    Graph g;
    auto camera = ComPtr<PatternCamera>::Adopt(new PatternCamera(false));
    g.graph->AddFilter(camera.Get(), "Cap");
    g.graph->AddFilter(g.grabberFilter.Get(), "Grabber");
    ASSERT_TRUE(Succeeded(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                  static_cast<IBaseFilter*>(camera.Get()),
                                                  g.grabberFilter.Get(), nullptr)));
    std::int32_t size = 0;
    // With nothing buffered yet, GetCurrentBuffer reports the wrong state.
    EXPECT_EQ(g.grabber->GetCurrentBuffer(&size, nullptr), VFW_E_WRONG_STATE);
    g.grabber->SetCallback(&callback, 0);
    // One shot passes a single sample, and buffering keeps a copy of it for GetCurrentBuffer. The
    // earlier kind 0 routes it to SampleCB.
    g.grabber->SetOneShot(true);
    g.grabber->SetBufferSamples(true);
    ASSERT_EQ(g.control->Run(), S_OK);
    callback.WaitFor(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // more samples flow meanwhile
    g.control->Stop();
    // The lock keeps the vectors consistent with any late write from the streaming thread.
    std::lock_guard lock(callback.mutex_);
    EXPECT_EQ(callback.firstBytes.size(), 1u) << "one shot lets one sample through";
    EXPECT_EQ(callback.lengths[0], -1) << "kind 0 calls SampleCB";
    ASSERT_EQ(g.grabber->GetCurrentBuffer(&size, nullptr), S_OK);
    EXPECT_EQ(size, kStride * kHeight);
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(size));
    // A size one byte smaller than the kept sample makes the copy fail with E_OUTOFMEMORY.
    std::int32_t tooSmall = size - 1;
    EXPECT_EQ(g.grabber->GetCurrentBuffer(&tooSmall, copy.data()), E_OUTOFMEMORY);
    EXPECT_EQ(g.grabber->GetCurrentBuffer(&size, copy.data()), S_OK);
    EXPECT_EQ(copy[0], 0) << "the first sample's bottom row";
}

// A bottom-up picture whose samples are each one byte short never yields a frame. A top-down
// picture of full samples is kept and shown in stored order.
TEST(VideoRenderer, DropsShortSamplesAndShowsTopDownPicturesAsTheyAre) {
    struct Case {
        int height;
        int shortBy;
        bool kept;
    };
    // A negative height asks MakeRgb24VideoType for a top-down picture, while FillBuffer still
    // fills kHeight rows.
    for (Case c : {Case{kHeight, 1, false}, Case{-kHeight, 0, true}}) {
        SCOPED_TRACE(c.height);
        Graph g;
        auto camera = ComPtr<PatternCamera>::Adopt(new PatternCamera(false, c.height));
        camera->shortBy = c.shortBy;
        g.graph->AddFilter(camera.Get(), "Cap");
        ASSERT_TRUE(Succeeded(g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                      static_cast<IBaseFilter*>(camera.Get()),
                                                      nullptr, nullptr)));
        ASSERT_EQ(g.control->Run(), S_OK);
        auto renderer = RendererOf(g.graph.Get());
        std::vector<std::uint8_t> pixels;
        std::int32_t width = 0, height = 0;
        std::uint64_t sequence = 0;
        // Samples keep coming; the short ones never make a frame.
        for (int i = 0;
             i < 200 && renderer->GetLatestFrame(&pixels, &width, &height, &sequence) != S_OK;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        g.control->Stop();
        EXPECT_EQ(sequence > 0, c.kept);
        if (c.kept) {
            EXPECT_EQ(height, kHeight);
            // For top-down data, stored row 0 (value n) is the frame's first row and row 3 (30 +
            // n) its last, so the difference is 30.
            EXPECT_EQ(pixels.back() - pixels.front(), 10 * (kHeight - 1)) << "stored order kept";
        }
    }
}

}  // namespace
}  // namespace zo
