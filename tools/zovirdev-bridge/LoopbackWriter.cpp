/*
 * Finds a v4l2loopback node by the label in its sysfs name file, sets a fixed-size YUYV output
 * format on it, and pushes one picture per WriteFrame call. FindDevice is static and only reads
 * the class folder. Open must succeed before WriteFrame; it records the driver's stride and image
 * size, which size the zero-filled picture buffer that every write sends whole. Any write error
 * other than a busy device closes the descriptor, so IsOpen tells the caller to look for the
 * device again.
 */
#include "tools/zovirdev-bridge/LoopbackWriter.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zo::bridge {
namespace {

// A device's name file is one short line; anything longer is not our label.
std::string ReadName(const std::filesystem::path& path) {
    // With O_NOFOLLOW the open fails when the name file itself is a symlink; any failure reads as
    // an empty name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    char text[64];
    // A single read of at most 64 bytes: a longer name comes back cut to 64 bytes and so cannot
    // equal a short label.
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    if (got <= 0) {
        return {};
    }
    std::string name(text, static_cast<size_t>(got));
    // The name file ends in a newline; trailing newlines and NULs are stripped so "label\n"
    // compares equal to "label".
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
        name.pop_back();
    }
    return name;
}

// "video12" gives 12; anything else is not a capture or output node.
std::optional<int> VideoNumber(const std::string& entry) {
    constexpr std::string_view kPrefix = "video";
    // Accepts "video" followed by one to six digits, which keeps the number below 1,000,000 so it
    // cannot overflow an int; "video", "vbi1" and "video1a" all give nullopt.
    if (entry.size() <= kPrefix.size() || entry.compare(0, kPrefix.size(), kPrefix) != 0 ||
        entry.size() > kPrefix.size() + 6) {
        return std::nullopt;
    }
    int number = 0;
    for (size_t i = kPrefix.size(); i < entry.size(); ++i) {
        if (entry[i] < '0' || entry[i] > '9') {
            return std::nullopt;
        }
        number = number * 10 + (entry[i] - '0');
    }
    return number;
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::optional<std::string> LoopbackWriter::FindDevice(const std::string& classFolder,
                                                      const std::string& deviceFolder,
                                                      const std::string& label) {
    std::vector<std::pair<int, std::string>> devices;
    std::error_code error;
    // The error_code overload turns a missing or unreadable folder into an empty loop, so the
    // result is nullopt instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(classFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (std::optional<int> number = VideoNumber(name)) {
            devices.emplace_back(*number, name);
        }
    }
    // Sorting the (number, name) pairs orders them by number, so video9 is tried before video10;
    // plain string order would reverse them.
    std::sort(devices.begin(), devices.end());
    for (const auto& [number, name] : devices) {
        if (ReadName(std::filesystem::path(classFolder) / name / "name") == label) {
            return deviceFolder + "/" + name;
        }
    }
    return std::nullopt;
}

LoopbackWriter::~LoopbackWriter() {
    Close();
}

void LoopbackWriter::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool LoopbackWriter::Open(const std::string& devicePath, FrameSize size, std::string* error) {
    // Closing first means every failure below leaves the writer closed, even if it was open on
    // another device.
    Close();
    // O_NONBLOCK lets a busy device return EAGAIN instead of stalling the loop thread inside
    // write.
    const int fd = ::open(devicePath.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = Errno("cannot open " + devicePath);
        return false;
    }
    struct stat info {};
    v4l2_capability capability{};
    // A regular file fails S_ISCHR; a character device such as /dev/null passes that test but then
    // fails VIDIOC_QUERYCAP.
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) ||
        ::ioctl(fd, VIDIOC_QUERYCAP, &capability) != 0) {
        *error = devicePath + " is not a V4L2 device";
        ::close(fd);
        return false;
    }
    // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node alone while capabilities
    // covers the whole device, so the node's own bits decide.
    const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                              ? capability.device_caps
                              : capability.capabilities;
    if ((caps & V4L2_CAP_VIDEO_OUTPUT) == 0) {
        *error = devicePath + " takes no video output (is it a v4l2loopback device?)";
        ::close(fd);
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    format.fmt.pix.width = static_cast<uint32_t>(size.width);
    format.fmt.pix.height = static_cast<uint32_t>(size.height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    format.fmt.pix.field = V4L2_FIELD_NONE;
    // YUYV packs two pixels into four bytes: width 320 gives 640 bytes per row, and sizeimage
    // becomes 640 * 240 = 153600.
    format.fmt.pix.bytesperline =
        static_cast<uint32_t>(PackedStride(PixelLayout::kYuyv, size.width));
    format.fmt.pix.sizeimage = format.fmt.pix.bytesperline * static_cast<uint32_t>(size.height);
    format.fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    if (::ioctl(fd, VIDIOC_S_FMT, &format) != 0) {
        *error = Errno(devicePath + " refuses YUYV " + std::to_string(size.width) + "x" +
                       std::to_string(size.height));
        ::close(fd);
        return false;
    }
    // The driver may round the size or pad the rows; what it settled on is
    // what each write must fill.
    if (format.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV ||
        static_cast<int32_t>(format.fmt.pix.width) != size.width ||
        static_cast<int32_t>(format.fmt.pix.height) != size.height ||
        format.fmt.pix.bytesperline <
            static_cast<uint32_t>(PackedStride(PixelLayout::kYuyv, size.width)) ||
        format.fmt.pix.sizeimage < format.fmt.pix.bytesperline * format.fmt.pix.height) {
        *error = devicePath + " does not keep YUYV " + std::to_string(size.width) + "x" +
                 std::to_string(size.height);
        ::close(fd);
        return false;
    }
    // Members are only stored once every check has passed, so a refused device leaves the writer's
    // previous size and path untouched.
    fd_ = fd;
    size_ = size;
    path_ = devicePath;
    stride_ = static_cast<int32_t>(format.fmt.pix.bytesperline);
    // The buffer takes the driver's sizeimage, which may exceed stride * height; the zero fill
    // means any bytes past the rows start at zero.
    picture_.assign(format.fmt.pix.sizeimage, 0);
    return true;
}

bool LoopbackWriter::WriteFrame(FrameSource& source, std::string* error) {
    if (fd_ < 0) {
        *error = "no device";
        return false;
    }
    // Read fills the picture at the driver's stride, and the whole sizeimage buffer then goes out
    // in one write.
    source.Read(size_.width, size_.height, PixelLayout::kYuyv, picture_.data(), stride_);
    const ssize_t written = ::write(fd_, picture_.data(), picture_.size());
    // EAGAIN and EINTR keep the device open and count as success.
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
        return true;  // the device is busy: this picture is dropped, the next one goes
    }
    // A short count or any other error closes the descriptor, so IsOpen turns false and the
    // caller's next timer expiry looks for the device again.
    if (written != static_cast<ssize_t>(picture_.size())) {
        *error =
            written < 0 ? Errno("cannot write to " + path_) : path_ + " took a partial picture";
        Close();
        return false;
    }
    return true;
}

}  // namespace zo::bridge
