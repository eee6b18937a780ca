// demo-capture: the other party's call program in the demo call. It opens the
// virtual camera the way a video-call client does, at a set picture rate, and
// records the virtual microphone's input; beside it, it records the
// microphone the application listens to, on the same clock, so the delay from
// one to the other can be measured.
//
//   demo-capture --seconds S --out DIR [--device NAME] [--size WxH] [--rate N]
//                [--voice NAME] [--mic NAME]
//
// Writes DIR/frames.bgr (every picture as it came, top row first, 24-bit
// BGR), DIR/frames.txt (the size, then one arrival time per picture in
// milliseconds from the start), DIR/voice.wav and DIR/mic.wav (48 kHz mono,
// from the same start). Either recording is left out when its device is
// missing or its name empty. Exit status: 0 done, 1 the camera could not be read, 2 bad options.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/Runtime.h"
#include "platform/dshow/Devices.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/SampleSink.h"
#include "platform/wave/WavFile.h"
#include "platform/wave/Wave.h"
#include "voice/AudioDevices.h"

namespace {

using namespace zo;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSoundRate = 48000;

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
    stopRequested = true;
}

struct Options {
    double seconds = 0;
    std::string out;
    std::string device = "ZoRazAro";
    int width = 320, height = 240;
    int rate = 20;
    std::string voice{kVirtualMicrophoneName};
    std::string mic;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--seconds") {
            options.seconds = std::atof(value);
        } else if (arg == "--out") {
            options.out = value;
        } else if (arg == "--device") {
            options.device = value;
        } else if (arg == "--size") {
            if (std::sscanf(value, "%dx%d", &options.width, &options.height) != 2) {
                return false;
            }
        } else if (arg == "--rate") {
            options.rate = std::atoi(value);
        } else if (arg == "--voice") {
            options.voice = value;
        } else if (arg == "--mic") {
            options.mic = value;
        } else {
            return false;
        }
    }
    return options.seconds > 0 && options.seconds < 3600 && !options.out.empty() &&
           options.width > 0 && options.height > 0 && options.rate > 0 && options.rate <= 60;
}

// One input device recorded into headers enough for the whole run, read once
// the device is reset: nothing has to be handed back while it records.
class Recording {
public:
    bool Open(const std::string& name, double seconds) {
        const int id = InputDeviceIdByName(name);
        if (id < 0 ||
            WaveIn::Open(in_, id, MakePcmFormat(kSoundRate, 16, 1), 0) != MMSYSERR_NOERROR) {
            std::fprintf(stderr, "demo-capture: cannot record \"%s\"\n", name.c_str());
            in_.reset();
            return false;
        }
        // Half a second a header, and two to spare.
        headers_.resize(static_cast<std::size_t>(seconds * 2) + 2);
        data_.assign(headers_.size() * kHeaderBytes, 0);
        for (std::size_t i = 0; i < headers_.size(); ++i) {
            headers_[i].data = data_.data() + i * kHeaderBytes;
            headers_[i].bufferLength = kHeaderBytes;
            if (in_->Prepare(headers_[i]) != MMSYSERR_NOERROR ||
                in_->AddBuffer(headers_[i]) != MMSYSERR_NOERROR) {
                in_.reset();
                return false;
            }
        }
        return true;
    }
    void Start() {
        if (in_) {
            in_->Start();
        }
    }
    // A stream of the sound server can take a while to deliver its first
    // sound, and each of its own while: the sound it missed is put back as
    // silence at the front, so that the last sample of every recording falls
    // on the moment it was stopped, `seconds` after the common start.
    bool Finish(const std::string& path, double seconds) {
        if (!in_) {
            return true;
        }
        in_->Reset();
        MonoSound sound;
        sound.rate = kSoundRate;
        for (const WaveHeader& header : headers_) {
            for (std::uint32_t i = 0; i + 1 < header.bytesRecorded; i += 2) {
                sound.samples.push_back(
                    static_cast<std::int16_t>((header.data[i] & 0xFF) | (header.data[i + 1] << 8)));
            }
        }
        in_.reset();
        const auto expected = static_cast<std::size_t>(seconds * kSoundRate);
        if (sound.samples.size() < expected) {
            sound.samples.insert(sound.samples.begin(), expected - sound.samples.size(), 0);
        }
        return WriteWavFile(path, sound);
    }

private:
    static constexpr std::uint32_t kHeaderBytes = kSoundRate;  // half a second
    std::unique_ptr<WaveIn> in_;
    std::vector<char> data_;
    std::vector<WaveHeader> headers_;
};

ComPtr<IBaseFilter> OpenCamera(const std::string& name) {
    ComPtr<ICreateDevEnum> enumerator;
    ComPtr<IEnumMoniker> list;
    if (Failed(CoCreateInstance(CLSID_SystemDeviceEnum, enumerator)) ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, list.Put(), 0) != S_OK) {
        return {};
    }
    IMoniker* raw = nullptr;
    while (list->Next(1, &raw, nullptr) == S_OK) {
        auto moniker = ComPtr<IMoniker>::Adopt(raw);
        ComPtr<IPropertyBag> bag;
        std::string friendly;
        if (Failed(moniker->BindToStorage(IPropertyBag::kIid, bag.PutVoid())) ||
            Failed(bag->Read("FriendlyName", &friendly)) || friendly != name) {
            continue;
        }
        ComPtr<IBaseFilter> filter;
        if (Succeeded(moniker->BindToObject(IBaseFilter::kIid, filter.PutVoid()))) {
            return filter;
        }
    }
    return {};
}

ComPtr<IPin> FirstOutputPin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (Failed(filter->EnumPins(pins.Put()))) {
        return {};
    }
    IPin* raw = nullptr;
    while (pins->Next(1, &raw, nullptr) == S_OK) {
        auto pin = ComPtr<IPin>::Adopt(raw);
        PIN_DIRECTION direction;
        if (Succeeded(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            return pin;
        }
    }
    return {};
}

// Appends each picture to the files as it arrives, turned top row first.
class FrameFiles {
public:
    FrameFiles(const std::string& folder, int width, int height)
        : pixels_(std::fopen((folder + "/frames.bgr").c_str(), "wb")),
          times_(std::fopen((folder + "/frames.txt").c_str(), "w")),
          width_(width),
          height_(height) {
        if (times_ != nullptr) {
            std::fprintf(times_, "%d %d\n", width, height);
        }
    }
    ~FrameFiles() {
        if (pixels_ != nullptr) {
            std::fclose(pixels_);
        }
        if (times_ != nullptr) {
            std::fclose(times_);
        }
    }
    FrameFiles(const FrameFiles&) = delete;
    FrameFiles& operator=(const FrameFiles&) = delete;

    // Pictures arrive only once the graph runs, after this.
    void Begin(Clock::time_point start) { start_ = start; }
    bool ok() const { return pixels_ != nullptr && times_ != nullptr && !failed_; }
    std::size_t count() const { return count_; }

    void Add(IMediaSample* sample, const BITMAPINFOHEADER& header) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
        std::lock_guard lock(mutex_);
        if (!ok() || header.biWidth != width_ || std::abs(header.biHeight) != height_ ||
            header.biBitCount != 24) {
            return;
        }
        std::uint8_t* data = nullptr;
        const std::size_t stride = (static_cast<std::size_t>(width_) * 3 + 3) & ~std::size_t{3};
        if (Failed(sample->GetPointer(&data)) ||
            static_cast<std::size_t>(sample->GetActualDataLength()) < stride * height_) {
            return;
        }
        for (int row = 0; row < height_; ++row) {
            // A positive height means the rows are stored bottom-up.
            const int source = header.biHeight > 0 ? height_ - 1 - row : row;
            if (std::fwrite(data + stride * source, 3, width_, pixels_) !=
                static_cast<std::size_t>(width_)) {
                failed_ = true;
            }
        }
        std::fprintf(times_, "%.1f\n", ms);
        ++count_;
    }

private:
    std::mutex mutex_;
    std::FILE* pixels_;
    std::FILE* times_;
    int width_, height_;
    Clock::time_point start_;
    std::size_t count_ = 0;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: demo-capture --seconds S --out DIR [--device NAME] [--size WxH]\n"
                     "                    [--rate N] [--voice NAME] [--mic NAME]\n");
        return 2;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    RegisterMediaClasses();

    ComPtr<IBaseFilter> camera = OpenCamera(options.device);
    if (!camera) {
        std::fprintf(stderr, "demo-capture: no video input device \"%s\"\n",
                     options.device.c_str());
        return 1;
    }
    Recording voice;
    Recording mic;
    if (!options.voice.empty()) {
        voice.Open(options.voice, options.seconds);
    }
    if (!options.mic.empty()) {
        mic.Open(options.mic, options.seconds);
    }

    FrameFiles frames(options.out, options.width, options.height);
    if (!frames.ok()) {
        std::fprintf(stderr, "demo-capture: cannot write into %s\n", options.out.c_str());
        return 1;
    }
    auto accept = [](const CMediaType& type) {
        return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB24 &&
               type.VideoInfo() != nullptr;
    };
    auto receive = [&](IMediaSample* sample, const CMediaType& type) {
        frames.Add(sample, type.VideoInfo()->bmiHeader);
    };
    auto sink = ComPtr<SampleSink>::Adopt(new SampleSink(accept, receive));
    ComPtr<IGraphBuilder> graph;
    if (Failed(CoCreateInstance(CLSID_FilterGraph, graph))) {
        return 1;
    }
    graph->AddFilter(camera.Get(), "Camera");
    graph->AddFilter(sink.Get(), "Sink");
    ComPtr<IPin> output = FirstOutputPin(camera.Get());
    CMediaType type;
    MakeRgb24VideoType(&type, options.width, options.height, 10'000'000 / options.rate);
    HRESULT result = output ? graph->ConnectDirect(output.Get(), sink->InputPin(), &type) : E_FAIL;
    if (Failed(result)) {
        std::fprintf(stderr, "demo-capture: cannot connect to the camera: %s\n",
                     FormatResult(result).c_str());
        return 1;
    }
    ComPtr<IMediaControl> control = graph.As<IMediaControl>();
    const Clock::time_point start = Clock::now();
    frames.Begin(start);
    voice.Start();
    mic.Start();
    if (Failed(result = control->Run())) {
        std::fprintf(stderr, "demo-capture: the camera does not run: %s\n",
                     FormatResult(result).c_str());
        return 1;
    }
    const auto end = start + std::chrono::duration<double>(options.seconds);
    while (!stopRequested && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool written = voice.Finish(options.out + "/voice.wav", seconds) &&
                         mic.Finish(options.out + "/mic.wav", seconds);
    control->Stop();
    std::printf("demo-capture: %zu pictures\n", frames.count());
    return written && frames.ok() ? 0 : 1;
}
