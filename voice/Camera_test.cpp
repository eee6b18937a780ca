// Live-camera mode inside one process: the device lookups, the camera graph
// over the test camera, the frame sink and the mode switch. The devices live
// in a class store of the test's own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "components/testcamera/TestCameraFilter.h"
#include "components/testcamera/TestPattern.h"
#include "platform/com/ClassStore.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "voice/CameraMode.h"
#include "voice/VideoDevices.h"

namespace zo {
namespace {

// The virtual camera's class id; the tests register it under the name "ZoRazAro".
constexpr CLSID kVirtualCamera = Guid::FromLiteral("0D04D564-08A6-4763-992F-F61D7A324ADF");
// The class id under which SetUp registers FailingCamera's factory.
constexpr CLSID kFailingCamera = Guid::FromLiteral("6A0D2C43-1B9E-4F7D-8E21-3C5B7A9D0F12");

// What reached the virtual camera's writer.
struct Updates {
    // Guards all three vectors, because Record runs on the graph's streaming thread while the test
    // reads on its own thread.
    std::mutex mutex;
    std::vector<ImageContext> pictures;
    std::vector<std::uint8_t> flips;
    // The test pattern's counter read from each frame; empty when no counter can be read from the
    // frame viewed as the writer would store it.
    std::vector<std::optional<std::uint16_t>> counters;

    // A single function-local instance, because Record is passed as a plain function pointer and
    // can carry no state of its own.
    static Updates& Get() {
        static Updates updates;
        return updates;
    }
    static void Record(ImageContext* picture, std::uint8_t flip) {
        Updates& u = Get();
        // Upside down, as the writer is asked to store it: the top row first.
        CameraPicture view{picture->pixels, picture->stride, picture->width, picture->height,
                           flip != 0};
        std::lock_guard lock(u.mutex);
        // Only the record's fields are kept, including the pixel pointer; the counter is read now,
        // while the grabber's buffer is still valid.
        u.pictures.push_back(*picture);
        u.flips.push_back(flip);
        u.counters.push_back(ReadTestPatternCounter(view));
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return pictures.size();
    }
    void Clear() {
        std::lock_guard lock(mutex);
        pictures.clear();
        flips.clear();
        counters.clear();
    }
};

// A camera whose streaming cannot start: its pin refuses to become active.
class FailingCamera final : public CSource {
public:
    FailingCamera() : CSource("Failing", kFailingCamera) { AddPin(std::make_unique<Stream>(this)); }
    // Matches the class store's factory signature; the object goes out as its filter interface.
    static IUnknown* Create(HRESULT* result) {
        *result = S_OK;
        return static_cast<IBaseFilter*>(new FailingCamera);
    }

private:
    class Stream final : public CameraStream {
    public:
        explicit Stream(CSource* filter)
            : CameraStream(filter, {{64, 48, 1, 10'000'000}}, 666666) {}
        // Refusing activation makes the graph's Run fail.
        HRESULT Active() override { return E_FAIL; }

    protected:
        HRESULT StartCapture(std::int32_t, std::int32_t, REFERENCE_TIME) override { return S_OK; }
        HRESULT CaptureFrame(const CameraPicture&) override { return S_FALSE; }
        void StopCapture() override {}
    };
    ~FailingCamera() override = default;
};

class Camera : public ::testing::Test {
protected:
    // Points the device search at a folder that does not exist, so no camera of the host is found.
    // Each test gets a fresh class store, and the shared Updates is cleared because it outlives
    // each test.
    void SetUp() override {
        // No camera of the machine takes part.
        setenv("VX4SKYPE_V4L2_DIR", (::testing::TempDir() + "no-cameras-here").c_str(), 1);
        SetClassesRoot(std::make_shared<MemoryClassStore>());
        RegisterMediaClasses();
        RegisterProcessClass(TestCameraFilter::kClsid, &TestCameraFilter::CreateInstance);
        RegisterProcessClass(kFailingCamera, &FailingCamera::Create);
        Updates::Get().Clear();
    }
    // Removing the store also drops every device and class the test registered.
    void TearDown() override { SetClassesRoot(nullptr); }

    // Each device is registered in the video input category with its friendly name. Because ASSERT
    // only returns from this helper, the calling test still continues after a failure.
    static void AddDevice(const CLSID& clsid, const std::string& name) {
        FilterMapper mapper(ClassesRoot());
        REGFILTER2 setup = {1, MERIT_DO_NOT_USE, 0, nullptr};
        ASSERT_EQ(mapper.RegisterFilter(clsid, name, &CLSID_VideoInputDeviceCategory, name.c_str(),
                                        &setup),
                  S_OK);
    }
    // Polls for up to 1000 × 10 ms = 10 s before asserting.
    static void WaitForUpdates(std::size_t count) {
        for (int i = 0; i < 1000 && Updates::Get().Count() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(Updates::Get().Count(), count);
    }
};

// Counts every directory entry, including "." and ".."; because the tests compare counts before
// and after, those two entries cancel out. The count is 0 when the folder cannot be opened.
std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    if (DIR* dir = opendir(folder)) {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count;
}

TEST_F(Camera, LookupsSkipOnlyTheExactVirtualCameraAndOpenOnlyTheExactName) {
    std::string name = "unchanged";
    // A false result must leave the name as it was.
    EXPECT_FALSE(FirstRealCamera(&name)) << "no devices at all";
    AddDevice(kVirtualCamera, "ZoRazAro");
    EXPECT_FALSE(FirstRealCamera(&name)) << "only the virtual camera";
    EXPECT_EQ(name, "unchanged");
    // Presence ignores case, while the table below shows that opening needs the exact name.
    EXPECT_TRUE(IsVideoDevicePresent("zorazaro"));

    AddDevice(TestCameraFilter::kClsid, "Zo Test Camera");
    ASSERT_TRUE(FirstRealCamera(&name));
    EXPECT_EQ(name, "Zo Test Camera");

    struct Case {
        const char* name;
        bool present;
        bool opens;
    };
    for (Case c : {Case{"Zo Test Camera", true, true}, Case{"zo test camera", true, false},
                   Case{"ZO TEST CAMERA", true, false}, Case{"Zo Test", false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsVideoDevicePresent(c.name), c.present);
        EXPECT_EQ(static_cast<bool>(OpenCamera(c.name)), c.opens);
    }
    // A device whose name differs from the virtual camera's in case is a real one.
    SetClassesRoot(std::make_shared<MemoryClassStore>());
    AddDevice(kVirtualCamera, "ZoRazAro");
    AddDevice(TestCameraFilter::kClsid, "zorazaro");
    ASSERT_TRUE(FirstRealCamera(&name));
    EXPECT_EQ(name, "zorazaro");
}

TEST(CameraFrameSink, AnswersAsAMemberObjectAndPushesWholeFramesUpsideDown) {
    CameraFrameSink sink(&Updates::Record);
    // Preset to a non-null value so the test can see that a refused interface clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(sink.QueryInterface(IUnknown::kIid, &out), S_OK);
    EXPECT_EQ(out, static_cast<ISampleGrabberCB*>(&sink));
    EXPECT_EQ(sink.QueryInterface(ISampleGrabberCB::kIid, &out), S_OK);
    EXPECT_EQ(sink.QueryInterface(IPin::kIid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(sink.QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
    // Repeated AddRef calls answer the same count, showing that nothing is counted.
    EXPECT_EQ(sink.AddRef(), 2u);
    EXPECT_EQ(sink.AddRef(), 2u);
    EXPECT_EQ(sink.Release(), 1u);
    EXPECT_EQ(sink.SampleCB(0.0, nullptr), S_OK);

    Updates::Get().Clear();
    // For width 7, a row is 21 bytes padded to 24, and 24 × 6 = 144.
    std::vector<std::uint8_t> buffer(8 * 6 * 3, 0);  // rows of 21 bytes padded to 24: 144 bytes
    // The width is still 0, so the picture has no pixels and nothing is pushed.
    EXPECT_EQ(sink.BufferCB(0.0, buffer.data(), 144), S_OK);
    EXPECT_EQ(Updates::Get().Count(), 0u) << "no format yet";

    struct Case {
        std::int32_t height;
        std::int32_t length;
        bool pushed;
    };
    // -6 gives the absolute height 6; 143 is one byte short of 24 × 6; a height of 0 has no
    // pixels; INT32_MIN becomes 0.
    for (Case c : {Case{6, 144, true}, Case{-6, 144, true}, Case{6, 143, false},
                   Case{0, 144, false}, Case{INT32_MIN, 144, false}}) {
        SCOPED_TRACE(c.height);
        Updates::Get().Clear();
        VIDEOINFOHEADER header{};
        header.bmiHeader.biWidth = 7;
        header.bmiHeader.biHeight = c.height;
        sink.SetVideoFormat(header);
        EXPECT_EQ(sink.BufferCB(1.0, buffer.data(), c.length), S_OK);
        ASSERT_EQ(Updates::Get().Count(), c.pushed ? 1u : 0u);
        if (c.pushed) {
            const ImageContext& picture = Updates::Get().pictures[0];
            EXPECT_EQ(picture.width, 7);
            EXPECT_EQ(picture.height, 6) << "the absolute height";
            EXPECT_EQ(picture.format, 1);
            EXPECT_EQ(picture.stride, 24);
            EXPECT_EQ(picture.pixels, buffer.data());
            EXPECT_EQ(Updates::Get().flips[0], 1) << "frames are flipped whatever the sign";
        }
    }
}

TEST_F(Camera, ModeOnFeedsTheCameraUprightAt15AndModeOffRestoresTheOptionsAndLeavesNothing) {
    AddDevice(kVirtualCamera, "ZoRazAro");
    AddDevice(TestCameraFilter::kClsid, "Zo Test Camera");
    std::vector<std::pair<std::int32_t, std::int32_t>> options;
    auto setOption = [&](std::int32_t option, std::int32_t value) {
        options.emplace_back(option, value);
        return true;
    };
    CameraFrameSink sink(&Updates::Record);
    CameraGraph graph;
    // Taken before any graph exists, so the checks at the end catch threads or files left behind.
    const std::size_t threads = Entries("/proc/self/task");
    const std::size_t files = Entries("/proc/self/fd");

    // The options are set even though the device is missing, and the graph stays empty.
    EXPECT_FALSE(CameraModeOn(graph, sink, "No Such Camera", nullptr, setOption));
    EXPECT_EQ(graph.Graph(), nullptr);
    using Options = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(options, (Options{{8003, 1}, {8001, 0}, {2, 1}}));

    options.clear();
    CameraWindow faceHost{0x1234, 320, 240};
    ASSERT_TRUE(CameraModeOn(graph, sink, "Zo Test Camera", &faceHost, setOption));
    EXPECT_EQ(options, (Options{{8003, 1}, {8001, 0}, {2, 1}}));
    EXPECT_EQ(graph.State(), State_Running);
    WaitForUpdates(3);
    // The size comes from the test camera's connected format, passed to the sink by Connect.
    EXPECT_EQ(sink.Width(), 640);
    EXPECT_EQ(sink.Height(), 480);

    // The camera was asked for 15 pictures a second.
    ComPtr<IPin> capture;
    // The rate request is checked on the source's capture pin, where the builder found the stream
    // config.
    graph.Source()->FindPin("Capture", capture.Put());
    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_EQ(capture.As<IAMStreamConfig>()->GetFormat(&format), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat)->AvgTimePerFrame, 666666);
    DeleteMediaType(format);
    // The video window stays hidden in the face host.
    auto window = ComPtr<IGraphBuilder>(graph.Graph()).As<IVideoWindow>();
    std::int32_t visible = -1, left = -1, top = -1, width = 0, height = 0;
    window->get_Visible(&visible);
    window->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 239);
    capture.Reset();
    window.Reset();

    struct Off {
        bool flag1, flag2, soundEffect;
        Options expected;
    };
    // The second and third switches run on an already empty graph, and they still set the options.
    for (const Off& off : {Off{false, false, false, {{8003, 1}, {8001, 0}, {2, 1}}},
                           Off{true, false, true, {{8003, 0}, {8001, 1}, {2, 0}}},
                           Off{false, true, false, {{8003, 0}, {8001, 1}, {2, 1}}}}) {
        options.clear();
        CameraModeOff(graph, setOption, off.flag1, off.flag2, off.soundEffect);
        EXPECT_EQ(options, off.expected);
    }
    EXPECT_EQ(graph.Graph(), nullptr);
    EXPECT_EQ(graph.State(), State_Stopped);

    // The lock is held while reading, matching how Record writes.
    std::lock_guard lock(Updates::Get().mutex);
    const auto& counters = Updates::Get().counters;
    ASSERT_GE(counters.size(), 3u);
    for (std::size_t i = 0; i < counters.size(); ++i) {
        ASSERT_TRUE(counters[i].has_value()) << "frame " << i << " is not upright";
        // Each counter must equal its index, so the pattern's counter is expected to start at 0.
        EXPECT_EQ(*counters[i], i) << "frames arrive in order, none lost";
    }
    EXPECT_EQ(Entries("/proc/self/task"), threads) << "the streaming thread is gone";
    EXPECT_EQ(Entries("/proc/self/fd"), files);
}

TEST_F(Camera, PreviewShowsTheCameraInItsWindowAndTearDownLeavesTheSourceAlone) {
    AddDevice(TestCameraFilter::kClsid, "Zo Test Camera");
    CameraGraph graph;
    ComPtr<IBaseFilter> camera = OpenCamera("Zo Test Camera");
    ASSERT_TRUE(graph.Build(camera.Get()));
    CameraWindow pane{0x99, 200, 150};
    // The test camera has no preview pin, so this takes the VFW_S_NOPREVIEWPIN path.
    ASSERT_TRUE(graph.Connect(&pane, nullptr, true)) << "a camera without a preview pin connects";
    auto window = ComPtr<IGraphBuilder>(graph.Graph()).As<IVideoWindow>();
    std::intptr_t owner = 0;
    std::int32_t style = 0, autoShow = 0, visible = 0;
    window->get_Owner(&owner);
    window->get_WindowStyle(&style);
    window->get_AutoShow(&autoShow);
    window->get_Visible(&visible);
    EXPECT_EQ(owner, 0x99);
    EXPECT_EQ(style, 0x44000000);
    EXPECT_EQ(autoShow, -1);
    EXPECT_EQ(visible, -1);

    ASSERT_TRUE(graph.Run());
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    std::uint64_t sequence = 0;
    // Polls for up to 10 s until the renderer has received a frame.
    for (int i = 0; i < 1000 && !graph.LatestFrame(&pixels, &width, &height, &sequence); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(sequence, 0u);
    // The stride is width × 3 and the frame is not flipped, because the renderer's frames come top
    // row first.
    CameraPicture top{pixels.data(), width * 3, width, height, false};
    EXPECT_TRUE(ReadTestPatternCounter(top).has_value()) << "the renderer keeps it upright";

    ComPtr<IBaseFilter> renderer;
    // The renderer is fetched before TearDown removes it, so its window can still be checked
    // afterwards.
    graph.Graph()->FindFilterByName("Video Renderer", renderer.Put());
    graph.Stop();
    graph.TearDown();
    window = renderer.As<IVideoWindow>();  // the graph has no window of its own now
    window->get_Owner(&owner);
    window->get_Visible(&visible);
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(visible, 0);
    ComPtr<IBaseFilter> found;
    // Only the source stays in the graph; its capture pin is checked below to be disconnected.
    EXPECT_EQ(graph.Graph()->FindFilterByName("Cap", found.Put()), S_OK);
    EXPECT_EQ(graph.Graph()->FindFilterByName("Grabber", found.Put()), VFW_E_NOT_FOUND);
    EXPECT_EQ(graph.Graph()->FindFilterByName("Video Renderer", found.Put()), VFW_E_NOT_FOUND);
    ComPtr<IPin> capture, peer;
    camera->FindPin("Capture", capture.Put());
    EXPECT_EQ(capture->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
}

TEST_F(Camera, ARunThatFailsStopsTheGraphAndStillReportsSuccess) {
    AddDevice(kFailingCamera, "Failing");
    CameraGraph graph;
    // Each call on an empty graph fails.
    EXPECT_FALSE(graph.Build(nullptr));
    EXPECT_FALSE(graph.Connect(nullptr, nullptr, false)) << "no builder yet";
    EXPECT_FALSE(graph.Run()) << "no graph";
    ComPtr<IBaseFilter> camera = OpenCamera("Failing");
    ASSERT_TRUE(graph.Build(camera.Get()));
    ASSERT_TRUE(graph.Connect(nullptr, nullptr, false));
    // Run reports success even though the pin refused to start; both the graph and the camera
    // report stopped.
    EXPECT_TRUE(graph.Run());
    EXPECT_EQ(graph.State(), State_Stopped);
    FILTER_STATE state = State_Running;
    camera->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
}

}  // namespace
}  // namespace zo
