#pragma once

// Test support for package files: a builder that lays packages out byte by
// byte, independently of PackageFile, the way the face-authoring program
// writes them; pictures with known content; and a scratch folder that also
// serves as the temporary folder, so tests can see every file left behind.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/PictureFiles.h"
#include "components/facemodel/FaceModelRecords.h"
#include "picture/Picture.h"
#include "platform/bytes/LittleEndian.h"
#include "testsupport/TempFolder.h"

namespace zo::testing {

using Bytes = std::vector<uint8_t>;

// The 32-bit value at `at`; past the end it throws, which fails the test.
inline uint32_t U32At(const Bytes& bytes, std::size_t at) {
    (void)bytes.at(at + 3);
    return GetLe32(bytes.data() + at);
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    Bytes bytes(std::size_t(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture whose every pixel is known: blue follows x, green follows y, red
// is constant, alpha (format 0) is 255 on the left half and 0 on the right.
inline Picture Pattern(int32_t width, int32_t height, int32_t format) {
    Picture picture;
    if (!picture.Create(width, height, format))
        return picture;
    const int bpp = picture.get()->bytesPerPixel;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = row + x * bpp;
            if (format == 2) {
                px[0] = uint8_t(x * 7 + y);
                px[1] = uint8_t(y * 3);
                continue;
            }
            px[0] = uint8_t(x * 255 / std::max(width - 1, 1));
            px[1] = uint8_t(y * 255 / std::max(height - 1, 1));
            px[2] = 128;
            if (bpp == 4)
                px[3] = x < width / 2 ? 255 : 0;
        }
    }
    return picture;
}

// The bytes of a JPEG file of the picture's colour, or of a grey picture
// made from its alpha.
inline Bytes JpegBytes(const Picture& picture, int quality, bool alphaAsGrey,
                       const std::filesystem::path& scratch) {
    Picture source;
    if (alphaAsGrey) {
        if (!source.Create(picture.width(), picture.height(), 1))
            return {};
        for (int32_t y = 0; y < picture.height(); ++y) {
            for (int32_t x = 0; x < picture.width(); ++x)
                std::memset(source.Row(y) + 3 * x, picture.Row(y)[4 * x + 3], 3);
        }
    }
    const std::string path = (scratch / "fixture.jpg").string();
    if (!WriteJpegFile(path, alphaAsGrey ? *source.get() : *picture.get(), quality))
        return {};
    Bytes bytes = ReadFile(path);
    std::filesystem::remove(path);
    return bytes;
}

class PackageBuilder {
public:
    explicit PackageBuilder(std::string_view type) : type_(type) {}

    PackageBuilder& Entry(std::string_view tag, uint32_t flags, const Bytes& data,
                          bool counted = true) {
        char packed[4] = {};
        std::memcpy(packed, tag.data(), std::min<std::size_t>(tag.size(), 4));
        body_.insert(body_.end(), packed, packed + 4);
        AppendLe32(body_, flags);
        AppendLe32(body_, uint32_t(data.size()));
        AppendLe32(body_, 0);
        body_.insert(body_.end(), data.begin(), data.end());
        if (counted)
            ++count_;
        return *this;
    }
    PackageBuilder& Text(std::string_view tag, std::string_view text) {
        Bytes data(text.begin(), text.end());
        data.push_back(0);
        return Entry(tag, 0, data);
    }
    PackageBuilder& RawPicture(std::string_view tag, const Picture& picture, uint32_t kind = 0) {
        Bytes data;
        AppendLe32(data, uint32_t(picture.width()));
        AppendLe32(data, uint32_t(picture.height()));
        AppendLe32(data, uint32_t(picture.format()));
        const std::size_t row = std::size_t(picture.width()) * picture.get()->bytesPerPixel;
        for (int32_t y = 0; y < picture.height(); ++y)
            data.insert(data.end(), picture.Row(y), picture.Row(y) + row);
        return Entry(tag, kind, data);
    }
    // A JPEG picture entry; a format 0 picture is followed by its alpha entry,
    // which the header does not count.
    PackageBuilder& JpegPicture(std::string_view tag, const Picture& picture, int quality,
                                const std::filesystem::path& scratch, uint32_t kind = 0) {
        const uint32_t q = uint32_t(quality);
        if (picture.format() != 0)
            return Entry(tag, kind | ((q | 0x1000) << 16),
                         JpegBytes(picture, quality, false, scratch));
        Entry(tag, kind | ((q | 0x1100) << 16), JpegBytes(picture, quality, false, scratch));
        return Entry(tag, kind | ((q | 0x1000) << 16), JpegBytes(picture, quality, true, scratch),
                     false);
    }
    // Overrides the count the header states.
    PackageBuilder& StateCount(uint32_t count) {
        statedCount_ = count;
        return *this;
    }

    Bytes bytes() const {
        Bytes out;
        char packed[4] = {};
        std::memcpy(packed, type_.data(), std::min<std::size_t>(type_.size(), 4));
        out.insert(out.end(), packed, packed + 4);
        AppendLe32(out, statedCount_.value_or(count_));
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }
    void Save(const std::filesystem::path& path) const { WriteFile(path, bytes()); }

private:
    std::string type_;
    Bytes body_;
    uint32_t count_ = 0;
    std::optional<uint32_t> statedCount_;
};

// A control-point record of the given version whose point i lies at
// (points[i].x, points[i].y) in 16.16, with the authoring program's other
// bytes filled with a recognisable pattern.
inline Bytes ControlPointBytes(uint16_t version, const std::vector<facemodel::FixedPoint>& points) {
    facemodel::ControlPointRecord record;
    for (std::size_t i = 0; i < record.bytes.size(); ++i)
        record.bytes[i] = uint8_t(0xA0 + i % 7);
    record.SetVersion(version);
    for (int i = 0; i < facemodel::kControlPointCount; ++i)
        record.SetPoint(i, points.at(std::size_t(i)));
    return Bytes(record.bytes.begin(), record.bytes.end());
}

// A "par" record of a size, with some int32 values at its start.
inline Bytes ParameterBytes(std::size_t size, const std::vector<int32_t>& values,
                            std::size_t at = 0) {
    Bytes data(size, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memcpy(data.data() + at + 4 * i, &values[i], 4);
    return data;
}

// The control points of the exported test face: even values everywhere
// (halving them is exact) except points 0-2 and 50, which hold the values
// whose rounding matters.
inline std::vector<facemodel::FixedPoint> ExportedFacePoints() {
    std::vector<facemodel::FixedPoint> points;
    for (int i = 0; i < facemodel::kControlPointCount; ++i)
        points.push_back({(20 + 10 * i) << 16, (30 + 6 * i) << 16});
    points[0] = {3, -3};
    points[1] = {1, -1};
    points[2] = {-5, 0x20001};
    points[50] = {0x1234567, -0x1234567};
    return points;
}

// A face as the authoring program exports it ("cm0"): a 120 x 90 thumbnail,
// the face picture with alpha, a background, teeth with alpha, the control
// points, parameter records of kinds 40, 50, 51 and 77, a text and an entry
// of the authoring program's own.
inline PackageBuilder ExportedFace(int32_t width, int32_t height,
                                   const std::filesystem::path& scratch,
                                   uint16_t controlPointVersion = 2) {
    using namespace facemodel;
    PackageBuilder face("cm0");
    face.JpegPicture("thm", Pattern(120, 90, 1), 90, scratch)
        .JpegPicture("for", Pattern(width, height, 0), 95, scratch, 1)
        .Text("usr", "the author")
        .JpegPicture("bak", Pattern(width, height, 1), 90, scratch)
        .JpegPicture("tee", Pattern(32, 16, 0), 90, scratch)
        .Entry("ctr", 0, ControlPointBytes(controlPointVersion, ExportedFacePoints()))
        // Head: skin, lip, iris colours, pivot (101.5, 300), turn and nod limits.
        .Entry(
            "par", kHeadParameterKind,
            ParameterBytes(kHeadParameterSize, {int32_t(0xFF8899AA), int32_t(0xFF2020C0),
                                                int32_t(0xFF603010), 0x658000, 300 << 16, 30, 15}))
        // Eyes: left centre (200, 180), radii 20 and 9; right centre (440, 181).
        .Entry("par", kEyeParameterKind,
               [] {
                   Bytes data =
                       ParameterBytes(kEyeParameterSize, {200 << 16, 180 << 16, 20 << 16, 9 << 16});
                   Bytes right = ParameterBytes(16, {440 << 16, 181 << 16, 21 << 16, 8 << 16});
                   std::copy(right.begin(), right.end(), data.begin() + kEyeParameterStride);
                   return data;
               }())
        // Mouth: jaw pivot (320, 250), opening 40, lip thickness 6.
        .Entry("par", kMouthParameterKind,
               ParameterBytes(kMouthParameterSize, {320 << 16, 250 << 16, 40 << 16, 6 << 16}))
        .Entry("par", 77, ParameterBytes(64, {1, 2, 3}))
        .Entry("xyz", 5, Bytes(10, 0x33));
    return face;
}

// A fresh folder for one test, which also stands in as the system temporary
// folder (TMPDIR) so that temporary files the code leaves are visible.
class ScratchFolder {
public:
    ScratchFolder() {
        std::filesystem::create_directories(root_ / "tmp");
        if (const char* old = getenv("TMPDIR"))
            oldTmp_ = old;
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    }
    ~ScratchFolder() {
        if (oldTmp_)
            setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(std::string_view name) const { return root_ / name; }
    const std::filesystem::path& root() const { return root_; }

    // Files left in the temporary folder's "ZOTMP" by the package code.
    std::vector<std::string> LeftoverTemporaries() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(root_ / "tmp" / "ZOTMP", ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Every file in the test's folder (not the temporary one).
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_)) {
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    const zo::testing::TempFolder temp_{"zo-package"};
    const std::filesystem::path root_ = temp_.Path();
    std::optional<std::string> oldTmp_;
};

}  // namespace zo::testing
