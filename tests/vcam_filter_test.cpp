// The camera filter as a client in another process sees it: the module is
// registered into a private registry, loaded through COM and driven through
// its interfaces; pictures come in through the module's exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "picture/PictureRoutines.h"
#include "platform/com/InprocModule.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/SampleSink.h"

namespace zo {
namespace {

// The module is both registered and loaded from the build tree.
const std::string kModule = std::string(ZO_BUILD_DIR) + "/lib/ZoVirDev.so";
constexpr CLSID kCamera = Guid::FromLiteral("0D04D564-08A6-4763-992F-F61D7A324ADF");
// A class id the module must refuse to serve (see the first test).
constexpr CLSID kControl = Guid::FromLiteral("05358A90-EB41-4920-BF0D-0AFF90C53AC9");

// Every test runs against its own registry and its own shared frame.
class VirtualCamera : public ::testing::Test {
protected:
    // The pid tag keeps concurrent runs apart. Both variables are set before the module loads and
    // registers, so its registry entries and shared frame land under this run's folder and
    // namespace.
    static void SetUpTestSuite() {
        std::string tag = "vcam-test-" + std::to_string(getpid());
        folder_ = ::testing::TempDir() + tag + "/";
        setenv("VX4SKYPE_REGISTRY_DIR", folder_.c_str(), 1);
        setenv("ZOVIRDEV_NAMESPACE", tag.c_str(), 1);
        RegisterMediaClasses();
        HRESULT result = E_FAIL;
        // release() keeps the module loaded for the whole process; it is never deleted.
        module_ = InprocModule::Load(kModule, &result).release();
        ASSERT_NE(module_, nullptr);
        ASSERT_EQ(module_->RegisterServer(), S_OK);
        // RTLD_NOLOAD returns a handle only for a library already loaded, here by
        // InprocModule::Load, so the export comes from the same copy the COM objects use.
        update_ = reinterpret_cast<void (*)(ImageContext*, std::uint8_t)>(
            dlsym(dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD), "ZoVirDev_UpdateImage"));
    }
    // Only the registry folder is removed; the module stays loaded.
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    // On failure the EXPECT reports it and a null filter is returned.
    static ComPtr<IBaseFilter> OpenCamera() {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(CoCreateInstance(kCamera, filter), S_OK);
        return filter;
    }
    // A null pin results when no pin named "Capture" exists.
    static ComPtr<IPin> Capture(IBaseFilter* filter) {
        ComPtr<IPin> pin;
        filter->FindPin("Capture", pin.Put());
        return pin;
    }
    // A frame whose left half is red and right half blue, top row white.
    static void PushTestFrame() {
        // 3 bytes per pixel: 320 × 240 × 3 = 230400.
        std::vector<std::uint8_t> pixels(320 * 240 * 3);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                std::uint8_t* p = &pixels[(y * 320 + x) * 3];
                bool left = x < 160;
                // Byte 0 is 255 on the right half and byte 2 on the left, so byte 0 is blue and
                // byte 2 red, as the checks in the delivery test read them.
                p[0] = y == 0 ? 255 : (left ? 0 : 255);
                p[1] = y == 0 ? 255 : 0;
                p[2] = y == 0 ? 255 : (left ? 255 : 0);
            }
        }
        ImageContext picture{};
        pictureInit(&picture, 320, 240, 1, false, pixels.data());
        update_(&picture, 0);
    }

    static inline std::string folder_;
    static inline InprocModule* module_ = nullptr;
    static inline void (*update_)(ImageContext*, std::uint8_t) = nullptr;
};

// formatBytes can be set below sizeof(VIDEOINFO) to test a short format block (87 in the cases).
CMediaType Rgb24(int width, int height, std::uint32_t formatBytes = sizeof(VIDEOINFO)) {
    CMediaType type;
    MakeRgb24VideoType(&type, width, height, 0, formatBytes);
    return type;
}

TEST_F(VirtualCamera, IsListedAndServesOnlyTheFilterClass) {
    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, devices), S_OK);
    ComPtr<IEnumMoniker> list;
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, list.Put(), 0), S_OK);
    IMoniker* moniker = nullptr;
    ASSERT_EQ(list->Next(1, &moniker, nullptr), S_OK);
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(IPropertyBag::kIid, bag.PutVoid());
    std::string name;
    bag->Read("FriendlyName", &name);
    EXPECT_EQ(name, "ZoRazAro");
    moniker->Release();

    // The order of checks is under test: a wrong interface gives E_NOINTERFACE even for a class
    // the module does not serve.
    void* out = nullptr;
    EXPECT_EQ(module_->GetClassObject(kControl, IClassFactory::kIid, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(module_->GetClassObject(kCamera, IAMStreamConfig::kIid, &out), E_NOINTERFACE);
    EXPECT_EQ(module_->GetClassObject(kControl, IAMStreamConfig::kIid, &out), E_NOINTERFACE)
        << "the interface is checked before the class";
}

TEST_F(VirtualCamera, ProposesOneTypeTwiceAndChecksSizes) {
    ComPtr<IBaseFilter> camera = OpenCamera();
    ComPtr<IPin> pin = Capture(camera.Get());
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(types.Put()), S_OK);
    AM_MEDIA_TYPE* proposed[3] = {};
    std::uint32_t fetched = 0;
    // Asking for 3 types yields only 2, so Next reports S_FALSE.
    EXPECT_EQ(types->Next(3, proposed, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    for (AM_MEDIA_TYPE* type : {proposed[0], proposed[1]}) {
        EXPECT_EQ(type->cbFormat, 1128u);
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        EXPECT_EQ(info->bmiHeader.biWidth, 320);
        EXPECT_EQ(info->bmiHeader.biHeight, 240);
        // 320 × 240 × 3 bytes.
        EXPECT_EQ(info->bmiHeader.biSizeImage, 230400u);
        EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB24);
        // Each proposed type is owned by the caller and freed here.
        DeleteMediaType(type);
    }
    struct Case {
        CMediaType type;
        bool accepted;
    };
    CMediaType notFixed = Rgb24(320, 240);
    notFixed.bFixedSizeSamples = 0;
    // Width 20 and height ±20 are accepted, 19 and 16 are not. Height -240 (top-down) passes
    // because only its magnitude is judged. Variable-size samples and an 87-byte format block are
    // refused.
    const Case cases[] = {
        {Rgb24(20, 20), true},  {Rgb24(640, 480), true},      {Rgb24(320, -240), true},
        {Rgb24(16, 16), false}, {Rgb24(19, 240), false},      {Rgb24(320, -19), false},
        {notFixed, false},      {Rgb24(320, 240, 87), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pin->QueryAccept(&c.type), c.accepted ? S_OK : S_FALSE);
}

TEST_F(VirtualCamera, StreamConfigAndPinCategory) {
    ComPtr<IBaseFilter> camera = OpenCamera();
    ComPtr<IAMStreamConfig> config = camera.As<IAMStreamConfig>();
    ASSERT_TRUE(config) << "the filter answers for its pin";
    std::int32_t count = 0, size = 0;
    // One capability, described by a 128-byte caps structure.
    config->GetNumberOfCapabilities(&count, &size);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(size, 128);
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Index 1 is past the single capability.
    EXPECT_EQ(config->GetStreamCaps(1, &type, reinterpret_cast<std::uint8_t*>(&caps)),
              E_INVALIDARG);
    ASSERT_EQ(config->GetStreamCaps(0, &type, reinterpret_cast<std::uint8_t*>(&caps)), S_OK);
    EXPECT_EQ(caps.MinCroppingSize.cx, 160);
    EXPECT_EQ(caps.MaxFrameInterval, 500);
    // Equals 230400 bytes × 8 bits × 2.5.
    EXPECT_EQ(caps.MinBitsPerSecond, 4'608'000);
    DeleteMediaType(type);
    CMediaType small = Rgb24(16, 16);
    // The size limit that QueryAccept applies holds for SetFormat too.
    EXPECT_EQ(config->SetFormat(&small), E_INVALIDARG);

    ComPtr<IKsPropertySet> properties = Capture(camera.Get()).As<IKsPropertySet>();
    ASSERT_TRUE(properties);
    Guid category;
    std::uint8_t buffer[16];
    std::uint32_t returned = 0;
    // A 15-byte buffer is one short of a GUID; the call fails but reports the 16 bytes needed.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, buffer, 15, &returned), E_UNEXPECTED);
    EXPECT_EQ(returned, 16u);
    ASSERT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, &category, 16, nullptr), S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
    // A null output buffer is refused even with the right size.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 0, nullptr, 0, nullptr, 16, nullptr), E_POINTER);
    EXPECT_EQ(properties->Get(PIN_CATEGORY_CAPTURE, 0, nullptr, 0, buffer, 16, nullptr),
              E_PROP_SET_UNSUPPORTED);
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, 1, nullptr), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(properties->Set(AMPROPSETID_Pin, 0, nullptr, 0, buffer, 16), E_NOTIMPL);
}

// Runs the camera connected at a size and collects a few samples.
struct Collected {
    // Guards pictures and starts, which the sink fills on the streaming thread while the test
    // thread waits.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::uint8_t>> pictures;
    std::vector<REFERENCE_TIME> starts;
};

// Samples are copied out because their buffers are reused by the stream. The wait gives up after
// 20 s without failing, so callers must check how many pictures arrived.
void Collect(IBaseFilter* camera, IPin* pin, const CMediaType& type, std::size_t count,
             Collected& capture) {
    auto sink = ComPtr<SampleSink>::Adopt(
        new SampleSink(nullptr, [&](IMediaSample* sample, const CMediaType&) {
            std::uint8_t* data = nullptr;
            sample->GetPointer(&data);
            REFERENCE_TIME start = 0, end = 0;
            sample->GetTime(&start, &end);
            std::lock_guard lock(capture.mutex);
            capture.pictures.emplace_back(data, data + sample->GetActualDataLength());
            capture.starts.push_back(start);
            capture.arrived.notify_all();
        }));
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, graph), S_OK);
    graph->AddFilter(camera, "Cap");
    graph->AddFilter(sink.Get(), "Sink");
    // Connecting with the exact type makes the camera stream at that size.
    ASSERT_EQ(graph->ConnectDirect(pin, sink->InputPin(), &type), S_OK);
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    {
        std::unique_lock lock(capture.mutex);
        capture.arrived.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return capture.pictures.size() >= count; });
    }
    control->Stop();
    graph->RemoveFilter(camera);
}

TEST_F(VirtualCamera, DeliversTheSharedFrameUprightAtTheConnectedSize) {
    PushTestFrame();
    struct Case {
        int width, height;
        int topRowInBuffer;  // the stored row that shows the frame's top row
    };
    // The top row is stored last: rows − 1, i.e. 239 or 479, also for the top-down -480.
    const Case cases[] = {{320, 240, 239}, {640, 480, 479}, {640, -480, 479}};
    for (const Case& c : cases) {
        ComPtr<IBaseFilter> camera = OpenCamera();
        Collected capture;
        Collect(camera.Get(), Capture(camera.Get()).Get(), Rgb24(c.width, c.height), 3, capture);
        ASSERT_GE(capture.pictures.size(), 3u);
        const std::vector<std::uint8_t>& picture = capture.pictures[0];
        // No row padding: 320 × 3 = 960 and 640 × 3 = 1920 are both multiples of 4.
        std::size_t stride = static_cast<std::size_t>(c.width) * 3;
        auto pixel = [&](int row, int x) { return &picture[row * stride + x * 3]; };
        // The white top row of the frame is the last stored row (bottom-up),
        // also for a top-down client, who therefore sees it upside down.
        int rows = std::abs(c.height);
        EXPECT_EQ(pixel(c.topRowInBuffer, 5)[1], 255) << c.width << "x" << c.height;
        // At 480 rows the scale is 2, so the white row fills stored rows 479 and 478 and row 477
        // is black. At 240 the scale is 1, so 239 is checked twice and 238 must be black.
        int scale = rows / 240;
        EXPECT_EQ(pixel(c.topRowInBuffer - (scale - 1), 5)[1], 255) << "rows are repeated";
        EXPECT_EQ(pixel(c.topRowInBuffer - scale, 5)[1], 0);
        EXPECT_EQ(pixel(0, 0)[2], 255) << "left half red";
        // The last column of the left half, 159 or 319, is still red.
        EXPECT_EQ(pixel(0, c.width / 2 - 1)[2], 255);
        EXPECT_EQ(pixel(0, c.width / 2)[0], 255) << "right half blue";
        std::lock_guard lock(capture.mutex);
        for (std::size_t i = 0; i < 3; ++i) {
            // Starts are 0, 500000 and 1000000 in 100 ns units, i.e. 50 ms apart, beginning again
            // at 0 for each case's new stream.
            EXPECT_EQ(capture.starts[i], static_cast<REFERENCE_TIME>(i) * 500'000)
                << "time stamps restart with each stream";
        }
    }
}

// The registry is shared by the whole suite, so the test registers the server again at the end for
// the tests that follow.
TEST_F(VirtualCamera, UnregisteringTwiceSucceedsAndRemovesTheDevice) {
    ASSERT_EQ(module_->UnregisterServer(), S_OK);
    EXPECT_EQ(module_->UnregisterServer(), S_OK) << "nothing left to remove is no failure";
    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, devices), S_OK);
    ComPtr<IEnumMoniker> list;
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, list.Put(), 0),
              S_FALSE);
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CoCreateInstance(kCamera, filter), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(module_->RegisterServer(), S_OK);
}

}  // namespace
}  // namespace zo
