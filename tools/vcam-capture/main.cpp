// vcam-capture: opens a video input device the way a video-call client does
// (system device enumerator, a graph, a connection at the chosen size) and
// reports what arrives.
//
//   vcam-capture --list
//   vcam-capture [--device NAME] [--size WxH] [--frames N] [--out DIR]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/SampleSink.h"
#include "tools/vcam-capture/PngWriter.h"

namespace {

using namespace zo;
using Clock = std::chrono::steady_clock;

// One delivered sample copied out of the graph's buffer, with its size taken from the connection's
// bitmap header, its stream start and end times, and the moment the callback ran; the arrival
// times give the measured rate.
struct Frame {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    REFERENCE_TIME start = 0, end = 0;
    Clock::time_point arrived;
};

// A width of 0 leaves the connection size to the graph's own negotiation, and an empty out writes
// no pictures.
struct Options {
    bool list = false;
    std::string device = "ZoRazAro";
    int width = 0, height = 0;
    int frames = 20;
    std::string out;
};

// False for an unknown argument, an option without its value, a size that does not scan as two
// integers or has a width below 1 or a zero height, or a frame count below 1; a negative height is
// accepted and passed into the media type as given.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option at the end with no value falls through to the final else and fails.
        bool hasValue = i + 1 < argc;
        if (arg == "--list") {
            options.list = true;
        } else if (arg == "--device" && hasValue) {
            options.device = argv[++i];
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 ||
                options.width <= 0 || options.height == 0) {
                return false;
            }
        } else if (arg == "--frames" && hasValue) {
            // atoi gives 0 for text that is not a number, which the check below refuses.
            options.frames = std::atoi(argv[++i]);
            if (options.frames <= 0)
                return false;
        } else if (arg == "--out" && hasValue) {
            options.out = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// Empty when the enumerator cannot be created or the category enumerator returns anything but
// S_OK, which includes S_FALSE for a category with no devices.
std::vector<ComPtr<IMoniker>> VideoDevices() {
    std::vector<ComPtr<IMoniker>> devices;
    ComPtr<ICreateDevEnum> enumerator;
    if (Failed(CoCreateInstance(CLSID_SystemDeviceEnum, enumerator)))
        return devices;
    ComPtr<IEnumMoniker> list;
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, list.Put(), 0) != S_OK) {
        return devices;
    }
    IMoniker* moniker = nullptr;
    while (list->Next(1, &moniker, nullptr) == S_OK)
        devices.push_back(ComPtr<IMoniker>::Adopt(moniker));
    return devices;
}

// The name stays empty when the device's property bag cannot be bound.
std::string FriendlyName(IMoniker* device) {
    ComPtr<IPropertyBag> bag;
    std::string name;
    if (Succeeded(device->BindToStorage(IPropertyBag::kIid, bag.PutVoid()))) {
        bag->Read("FriendlyName", &name);
    }
    return name;
}

// The first pin reporting output direction, or an empty pointer when enumeration fails or there is
// none; each pin is adopted, so the ones passed over are released as the loop moves on.
ComPtr<IPin> FirstOutputPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (Failed(filter->EnumPins(pins.Put())))
        return {};
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        ComPtr<IPin> held = ComPtr<IPin>::Adopt(pin);
        PIN_DIRECTION direction;
        if (Succeeded(held->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
            return held;
    }
    return {};
}

// Returns 1 so callers can return its value directly as the exit status.
int Fail(const char* what, HRESULT result) {
    std::fprintf(stderr, "vcam-capture: %s: %s\n", what, FormatResult(result).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: vcam-capture --list\n"
                     "       vcam-capture [--device NAME] [--size WxH] [--frames N] [--out DIR]\n");
        return 2;
    }
    RegisterMediaClasses();
    std::vector<ComPtr<IMoniker>> devices = VideoDevices();
    if (options.list) {
        for (const ComPtr<IMoniker>& device : devices)
            std::printf("%s\n", FriendlyName(device.Get()).c_str());
        return 0;
    }

    ComPtr<IBaseFilter> source;
    // The first device whose friendly name matches exactly is bound and later ones with the same
    // name are ignored; if none matches, source stays empty.
    for (const ComPtr<IMoniker>& device : devices) {
        if (FriendlyName(device.Get()) != options.device)
            continue;
        HRESULT result = device->BindToObject(IBaseFilter::kIid, source.PutVoid());
        if (Failed(result))
            return Fail("cannot open the device", result);
        break;
    }
    if (!source) {
        std::fprintf(stderr, "vcam-capture: no video input device \"%s\"\n",
                     options.device.c_str());
        return 1;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Frame> frames;
    const std::size_t wanted = static_cast<std::size_t>(options.frames);
    // Only RGB24 video with a video-info format block is accepted, which is why receive reads
    // VideoInfo without a null check.
    auto accept = [](const CMediaType& type) {
        return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB24 &&
               type.VideoInfo() != nullptr;
    };
    // Runs on the graph's streaming thread, not in main.
    auto receive = [&](IMediaSample* sample, const CMediaType& type) {
        Frame frame;
        frame.arrived = Clock::now();
        const BITMAPINFOHEADER& header = type.VideoInfo()->bmiHeader;
        frame.width = header.biWidth;
        frame.height = header.biHeight;
        std::uint8_t* data = nullptr;
        sample->GetPointer(&data);
        // The copy is bounded by both the bitmap size the header implies and the bytes the sample
        // actually holds.
        std::size_t bytes = std::min<std::size_t>(
            GetBitmapSize(header), static_cast<std::size_t>(sample->GetActualDataLength()));
        frame.pixels.assign(data, data + bytes);
        // A short sample is padded with zeros to the full bitmap size, so the PNG writer can
        // always read every row.
        frame.pixels.resize(GetBitmapSize(header));
        sample->GetTime(&frame.start, &frame.end);
        // Frames past the wanted count are dropped, but every arrival still wakes the waiting
        // thread.
        std::lock_guard lock(mutex);
        if (frames.size() < wanted)
            frames.push_back(std::move(frame));
        arrived.notify_all();
    };
    auto sink = ComPtr<SampleSink>::Adopt(new SampleSink(accept, receive));

    ComPtr<IGraphBuilder> graph;
    HRESULT result = CoCreateInstance(CLSID_FilterGraph, graph);
    if (Failed(result))
        return Fail("no filter graph", result);
    graph->AddFilter(source.Get(), "Cap");
    graph->AddFilter(sink.Get(), "Sink");
    ComPtr<IPin> output = FirstOutputPin(source.Get());
    if (!output)
        return Fail("the device has no output pin", E_FAIL);
    // With a size given, ConnectDirect demands that exact RGB24 type with no filters in between;
    // otherwise Connect may place converting filters between the device and the sink.
    if (options.width > 0) {
        CMediaType type;
        MakeRgb24VideoType(&type, options.width, options.height);
        result = graph->ConnectDirect(output.Get(), sink->InputPin(), &type);
    } else {
        result = graph->Connect(output.Get(), sink->InputPin());
    }
    if (Failed(result))
        return Fail("cannot connect the pin", result);

    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    result = control->Run();
    if (Failed(result))
        return Fail("cannot run the graph", result);
    {
        std::unique_lock lock(mutex);
        // Two seconds plus 200 ms a frame: 20 frames allow 6000 ms.
        auto limit = std::chrono::milliseconds(2000 + 200 * options.frames);
        // The predicate covers frames that arrived before the wait began and spurious wake-ups.
        arrived.wait_for(lock, limit, [&] { return frames.size() >= wanted; });
    }
    // The lock is released before Stop, so a callback waiting on the mutex can finish while the
    // graph stops.
    control->Stop();

    std::lock_guard lock(mutex);
    std::printf("frames received: %zu\n", frames.size());
    if (frames.size() >= 2) {
        // N frames span N - 1 intervals: 11 frames over 0.5 s give 20 frames per second.
        double seconds =
            std::chrono::duration<double>(frames.back().arrived - frames.front().arrived).count();
        std::printf("measured rate: %.2f frames per second\n",
                    static_cast<double>(frames.size() - 1) / seconds);
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        // The height is negative for top-down bitmaps, so its absolute value is printed.
        std::printf("frame %zu: %dx%d time %lld-%lld\n", i, frame.width, std::abs(frame.height),
                    static_cast<long long>(frame.start), static_cast<long long>(frame.end));
        if (!options.out.empty()) {
            char name[32];
            // The name begins with a slash and is appended to the output folder; the index is
            // zero-padded to four digits, so frame 7 becomes frame_0007.png.
            std::snprintf(name, sizeof name, "/frame_%04zu.png", i);
            if (!WriteBitmapAsPng(options.out + name, frame.pixels.data(), frame.width,
                                  frame.height)) {
                std::fprintf(stderr, "vcam-capture: cannot write %s%s\n", options.out.c_str(),
                             name);
                return 1;
            }
        }
    }
    // Exit status 1 when the timeout passed with fewer frames than asked for, even though those
    // frames were printed and written.
    return frames.size() >= wanted ? 0 : 1;
}
