/*
 * Finds V4L2 video capture nodes, reports the sizes and frame times they offer, and runs one of
 * them as a stream of converted pictures. ListV4L2Cameras and ProbeV4L2Modes open a node only for
 * the length of the call, ask it through ioctls and close it again. V4L2Capture::Start keeps the
 * node open, sets format, rate and buffers, then maps and queues every buffer and turns streaming
 * on. Read then loops: it dequeues a filled buffer, converts it and queues it back. The destructor
 * undoes Start in reverse, including after a Start that failed part way.
 */
#include "platform/dshow/v4l2/V4L2Camera.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/trace/Trace.h"

namespace zo {

namespace {

// Buffers asked of the driver; the driver may grant another count, and Start uses the one it
// returns.
constexpr std::uint32_t kBufferCount = 4;
// How long Read waits in poll before it looks at its stop callback again.
constexpr int kPollMilliseconds = 100;
// Sizes tried on a camera that names a range instead of a list.
constexpr std::pair<std::int32_t, std::int32_t> kCommonSizes[] = {
    {1280, 720}, {640, 480}, {352, 288}, {320, 240}, {176, 144}, {160, 120}};

// Repeats the call while a signal interrupts it, so a caller sees -1 only for a real failure, with
// errno set by that failure.
int Ioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// Owns a descriptor opened non-blocking, so VIDIOC_DQBUF reports EAGAIN instead of waiting. It is
// closed on destruction unless Release handed it over, and a failed open leaves Get() negative.
class Node {
public:
    explicit Node(const std::string& path)
        : fd_(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~Node() {
        if (fd_ >= 0)
            close(fd_);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// True only when the node both captures video and streams through buffers. When the driver fills
// in device_caps, those describe this node, while capabilities describes the whole device. The
// card name is copied with strnlen because the field need not end in a NUL.
bool CanCapture(int fd, std::string* card) {
    v4l2_capability caps{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
        return false;
    std::uint32_t abilities =
        caps.capabilities & V4L2_CAP_DEVICE_CAPS ? caps.device_caps : caps.capabilities;
    if (!(abilities & V4L2_CAP_VIDEO_CAPTURE) || !(abilities & V4L2_CAP_STREAMING))
        return false;
    if (card != nullptr) {
        const char* text = reinterpret_cast<const char*>(caps.card);
        *card = std::string(text, strnlen(text, sizeof caps.card));
    }
    return true;
}

// Turns an interval in seconds into 100 ns units: 1/30 gives 10,000,000 × 1 / 30 = 333,333. A zero
// denominator gives 0, which callers treat as no time.
REFERENCE_TIME FrameTimeOf(const v4l2_fract& interval) {
    if (interval.denominator == 0)
        return 0;
    return static_cast<REFERENCE_TIME>(10'000'000ull * interval.numerator / interval.denominator);
}

// The range of frame times of one size, or {0, 0} when the camera names none.
std::pair<REFERENCE_TIME, REFERENCE_TIME> FrameTimes(int fd, std::uint32_t format,
                                                     std::int32_t width, std::int32_t height) {
    REFERENCE_TIME fastest = 0, slowest = 0;
    v4l2_frmivalenum interval{};
    interval.pixel_format = format;
    interval.width = static_cast<std::uint32_t>(width);
    interval.height = static_cast<std::uint32_t>(height);
    // Every discrete entry is walked to widen the range. A stepwise or continuous entry describes
    // the whole range alone, so the loop stops after it. Entries with no time or an inverted range
    // are skipped.
    for (interval.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0;
         ++interval.index) {
        REFERENCE_TIME low, high;
        if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            low = high = FrameTimeOf(interval.discrete);
        } else {
            low = FrameTimeOf(interval.stepwise.min);
            high = FrameTimeOf(interval.stepwise.max);
        }
        if (low <= 0 || high < low)
            continue;
        fastest = fastest == 0 ? low : std::min(fastest, low);
        slowest = std::max(slowest, high);
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
            break;
    }
    return {fastest, slowest};
}

// A size already present, for example from the other pixel format, is merged by widening its
// frame-time range, so each size appears once. Sizes outside 1 to 16384 are dropped.
void AddSizes(int fd, std::uint32_t format, std::vector<CameraMode>* modes) {
    auto add = [&](std::int32_t width, std::int32_t height) {
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            return;
        auto [fastest, slowest] = FrameTimes(fd, format, width, height);
        if (fastest == 0)
            fastest = slowest = 333'333;  // a camera that names no rate: 30 a second
        for (CameraMode& mode : *modes) {
            if (mode.width == width && mode.height == height) {
                mode.minFrameTime = std::min(mode.minFrameTime, fastest);
                mode.maxFrameTime = std::max(mode.maxFrameTime, slowest);
                return;
            }
        }
        modes->push_back({width, height, fastest, slowest});
    };
    v4l2_frmsizeenum size{};
    size.pixel_format = format;
    for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            add(static_cast<std::int32_t>(size.discrete.width),
                static_cast<std::int32_t>(size.discrete.height));
            continue;
        }
        // A range of sizes is the only entry. A common size is kept when it is inside the bounds
        // and on the step grid: width 640 with min 160 and step 16 fits, since (640 - 160) % 16 =
        // 0. A step of 0 sets no grid.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        for (auto [width, height] : kCommonSizes) {
            auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
            bool fits = w >= range.min_width && w <= range.max_width && h >= range.min_height &&
                        h <= range.max_height &&
                        (range.step_width == 0 || (w - range.min_width) % range.step_width == 0) &&
                        (range.step_height == 0 || (h - range.min_height) % range.step_height == 0);
            if (fits)
                add(width, height);
        }
        break;
    }
}

bool OffersFormat(int fd, std::uint32_t wanted) {
    v4l2_fmtdesc format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (format.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &format) == 0; ++format.index) {
        if (format.pixelformat == wanted)
            return true;
    }
    return false;
}

// True when the format lists this exact size with the frame time inside its range. Start uses it
// to decide whether 4:2:2 can serve the request.
bool OffersMode(int fd, std::uint32_t format, std::int32_t width, std::int32_t height,
                REFERENCE_TIME frameTime) {
    if (!OffersFormat(fd, format))
        return false;
    std::vector<CameraMode> modes;
    AddSizes(fd, format, &modes);
    return std::any_of(modes.begin(), modes.end(), [&](const CameraMode& mode) {
        return mode.width == width && mode.height == height && frameTime >= mode.minFrameTime &&
               frameTime <= mode.maxFrameTime;
    });
}

}  // namespace

// Only "video" followed by digits is kept: "video12" passes, "video" and "video-notes" do not. The
// error_code iterator turns a missing folder into an empty listing, not an exception.
std::vector<V4L2DeviceInfo> ListV4L2Cameras() {
    const char* folder = std::getenv("VX4SKYPE_V4L2_DIR");
    std::filesystem::path base = folder != nullptr && folder[0] != '\0' ? folder : "/dev";
    std::vector<std::pair<long, std::string>> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0 || name.size() == 5 ||
            name.find_first_not_of("0123456789", 5) != std::string::npos) {
            continue;
        }
        nodes.emplace_back(std::strtol(name.c_str() + 5, nullptr, 10), entry.path().string());
    }
    // Sorting on the parsed number puts video2 before video10, which string order would not.
    std::sort(nodes.begin(), nodes.end());
    std::vector<V4L2DeviceInfo> cameras;
    for (const auto& [number, path] : nodes) {
        Node node(path);
        std::string card;
        if (node.Get() >= 0 && CanCapture(node.Get(), &card))
            cameras.push_back({path, card});
    }
    return cameras;
}

std::vector<CameraMode> ProbeV4L2Modes(const std::string& path) {
    std::vector<CameraMode> modes;
    Node node(path);
    if (node.Get() < 0 || !CanCapture(node.Get(), nullptr))
        return modes;
    for (std::uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
        if (OffersFormat(node.Get(), format))
            AddSizes(node.Get(), format, &modes);
    }
    // Largest area first, with products taken in 64 bits. The stable sort keeps enumeration order
    // among equal areas.
    std::stable_sort(modes.begin(), modes.end(), [](const CameraMode& a, const CameraMode& b) {
        return std::int64_t{a.width} * a.height > std::int64_t{b.width} * b.height;
    });
    return modes;
}

std::unique_ptr<V4L2Capture> V4L2Capture::Start(const std::string& path, std::int32_t width,
                                                std::int32_t height, REFERENCE_TIME frameTime) {
    Node node(path);
    if (node.Get() < 0) {
        Trace("V4L2: cannot open " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    // From here the capture owns the descriptor, so each early return below unmaps and closes
    // through the destructor. streaming_ stays false until STREAMON succeeds, so no STREAMOFF is
    // sent for a stream that never started.
    std::unique_ptr<V4L2Capture> capture(new V4L2Capture);
    capture->fd_ = node.Release();
    const int fd = capture->fd_;

    // Motion-JPEG is picked without checking the mode; the format check below still refuses a
    // changed format or size.
    std::uint32_t pixelFormat = OffersMode(fd, V4L2_PIX_FMT_YUYV, width, height, frameTime)
                                    ? V4L2_PIX_FMT_YUYV
                                    : V4L2_PIX_FMT_MJPEG;
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<std::uint32_t>(width);
    format.fmt.pix.height = static_cast<std::uint32_t>(height);
    format.fmt.pix.pixelformat = pixelFormat;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may adjust the format instead of failing, so the returned values are compared
    // with the request.
    if (Ioctl(fd, VIDIOC_S_FMT, &format) != 0 || format.fmt.pix.pixelformat != pixelFormat ||
        format.fmt.pix.width != static_cast<std::uint32_t>(width) ||
        format.fmt.pix.height != static_cast<std::uint32_t>(height)) {
        Trace("V4L2: " + path + " refuses the size " + std::to_string(width) + "x" +
              std::to_string(height));
        return nullptr;
    }
    capture->pixelFormat_ = pixelFormat;
    // A line length under two bytes a pixel, such as 0, is raised to width × 2, e.g. 1280 for
    // width 640.
    capture->bytesPerLine_ =
        static_cast<std::int32_t>(std::max(format.fmt.pix.bytesperline, format.fmt.pix.width * 2));
    capture->range_ = format.fmt.pix.quantization == V4L2_QUANTIZATION_FULL_RANGE
                          ? YuvRange::kFull
                          : YuvRange::kVideo;

    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The 100 ns frame time is sent as a fraction over 100,000: 333,333 becomes 3,333/100,000 s. A
    // failure is only traced.
    parameters.parm.capture.timeperframe = {static_cast<std::uint32_t>(frameTime / 100), 100'000};
    if (Ioctl(fd, VIDIOC_S_PARM, &parameters) != 0)
        Trace("V4L2: " + path + " keeps its own frame rate");

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) {
        Trace("V4L2: " + path + " gives no buffers");
        return nullptr;
    }
    // The mapping is recorded before QBUF, so a failed QBUF still leaves it for the destructor to
    // unmap.
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
            return nullptr;
        void* start =
            mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (start == MAP_FAILED)
            return nullptr;
        capture->buffers_.push_back({start, buffer.length});
        if (Ioctl(fd, VIDIOC_QBUF, &buffer) != 0)
            return nullptr;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd, VIDIOC_STREAMON, &type) != 0) {
        Trace("V4L2: " + path + " does not stream: " + std::strerror(errno));
        return nullptr;
    }
    capture->streaming_ = true;
    return capture;
}

// Streaming stops before unmapping, and a REQBUFS count of 0 frees the driver's buffers before the
// node closes.
V4L2Capture::~V4L2Capture() {
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (const Buffer& buffer : buffers_)
        munmap(buffer.start, buffer.length);
    if (fd_ >= 0) {
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        Ioctl(fd_, VIDIOC_REQBUFS, &none);
        close(fd_);
    }
}

// A poll timeout or EINTR goes round again. A poll error, a hangup, or a dequeue failure other
// than EAGAIN ends the stream.
V4L2Capture::Result V4L2Capture::Read(const CameraPicture& picture,
                                      const std::function<bool()>& stop) {
    while (!stop()) {
        pollfd waiting{fd_, POLLIN, 0};
        int ready = poll(&waiting, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            return Result::kEnded;
        if (ready <= 0)
            continue;
        if (waiting.revents & (POLLERR | POLLHUP | POLLNVAL))
            return Result::kEnded;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fd_, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN)
                continue;
            Trace(std::string("V4L2: the camera stopped: ") + std::strerror(errno));
            return Result::kEnded;
        }
        bool converted = false;
        if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
            const Buffer& mapped = buffers_[buffer.index];
            const auto* data = static_cast<const std::uint8_t*>(mapped.start);
            // bytesused is clamped to the mapping, so the converter never reads past it.
            std::size_t used = std::min<std::size_t>(buffer.bytesused, mapped.length);
            converted = pixelFormat_ == V4L2_PIX_FMT_YUYV
                            ? ConvertYuyvFrame(data, used, bytesPerLine_, range_, picture)
                            : ConvertMjpegFrame(data, used, picture);
        }
        // Every dequeued buffer goes back, whether it converted or not, so skipped frames do not
        // drain the driver's pool.
        if (Ioctl(fd_, VIDIOC_QBUF, &buffer) != 0)
            return Result::kEnded;
        if (converted)
            return Result::kFrame;
    }
    return Result::kStopped;
}

}  // namespace zo
