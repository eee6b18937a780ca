/*
 * Packs a drawn face into a "cm0" package in the layout the authoring program exports.
 * CanvasPicture turns each Canvas into a picture, and the float geometry of DrawnFace is converted
 * to fixed point and laid into the facemodel records. All entries are then written in one
 * short-circuiting chain, and the package is closed.
 */
#include "tools/make-demo-assets/ExportedFace.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/PackageFile.h"
#include "components/facemodel/FaceModelRecords.h"
#include "picture/PictureRoutines.h"
#include "platform/trace/Trace.h"

namespace zo::demo {

namespace {

namespace fm = facemodel;

// Clamps each channel to 0..1, scales it to 0..255 and rounds. Blue goes in the low byte, then
// green, then red, and alpha is always forced to 0xFF. For example r=1, g=0.5, b=0 gives
// 0xFFFF8000, because 127.5 rounds to 128.
uint32_t Bgra(Colour c) {
    auto byte = [](float v) {
        return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
    };
    return byte(c.b) | byte(c.g) << 8 | byte(c.r) << 16 | 0xFF000000u;
}

fm::FixedPoint Fixed(Vec p) {
    return {fm::ToFixed(p.x), fm::ToFixed(p.y)};
}

// A picture of the canvas for a picture entry: format 0 with alpha, else 1.
struct CanvasPicture {
    ImageContext picture{};
    // Bgr(alpha) returns rows packed with no padding, at 4 or 3 bytes a pixel, while the picture's
    // stride may be wider, so rows are copied one at a time. If pictureCreate fails, the picture
    // stays zeroed and nothing is copied.
    CanvasPicture(const Canvas& canvas, bool alpha) {
        const std::vector<uint8_t> bytes = canvas.Bgr(alpha);
        if (!pictureCreate(&picture, canvas.width(), canvas.height(),
                           alpha ? kFormatBgra32 : kFormatBgr24)) {
            return;
        }
        const std::size_t row = static_cast<std::size_t>(canvas.width()) * (alpha ? 4 : 3);
        for (int y = 0; y < canvas.height(); ++y) {
            std::memcpy(picture.pixels + static_cast<std::ptrdiff_t>(y) * picture.stride,
                        bytes.data() + row * static_cast<std::size_t>(y), row);
        }
    }
    ~CanvasPicture() { pictureFree(&picture); }
    // Copying is deleted because each object frees its picture in the destructor, and a copy would
    // free the same picture twice.
    CanvasPicture(const CanvasPicture&) = delete;
    CanvasPicture& operator=(const CanvasPicture&) = delete;
};

template <typename T>
bool WriteRecord(PackageFile& out, uint32_t kind, const T& record, std::size_t size) {
    std::vector<uint8_t> data(size, 0);
    std::memcpy(data.data(), &record, sizeof(T));
    return out.WriteEntry(PackageEntryHeader::Make("par", kind, static_cast<uint32_t>(size)),
                          data.data());
}

}  // namespace

bool WriteExportedFace(const std::string& path, const FaceStyle& style, const DrawnFace& face) {
    PackageFile out;
    if (!out.Create(path, "cm0")) {
        Trace("make-demo-assets: cannot create " + path);
        return false;
    }
    // The eye openings are holes the player fills with the eyes; the
    // thumbnail shows the face as the player would, not its holes.
    const CanvasPicture thumbnail(
        face.face.Over(DrawEyesAtRest(face).Over(face.background)).Reduced(4), false);
    const CanvasPicture picture(face.face, true);
    const CanvasPicture background(face.background, false);
    const CanvasPicture iris(face.iris, false);

    fm::ControlPointRecord points;
    points.SetVersion(fm::kControlPointVersion);
    for (int i = 0; i < fm::kControlPointCount; ++i) {
        points.SetPoint(i, Fixed(face.points[static_cast<std::size_t>(i)]));
    }
    fm::HeadParameters head;
    head.skinColour = Bgra(style.skin);
    head.lipColour = Bgra(style.lips);
    head.irisColour = Bgra(style.iris);
    head.pivot = Fixed(face.pivot);
    head.turnLimit = 25;
    head.nodLimit = 20;
    std::array<fm::EyeGeometry, 2> eyes{};
    for (int e = 0; e < 2; ++e) {
        eyes[static_cast<std::size_t>(e)] = {Fixed(face.eyeCentres[e]),
                                             fm::ToFixed(face.eyeballRadius),
                                             fm::ToFixed(face.irisRadius)};
    }
    // Both eye records share one "par" entry. The first sits at offset 0 and the second at
    // kEyeParameterStride, with any gap and tail left zero.
    std::vector<uint8_t> eyeData(fm::kEyeParameterSize, 0);
    std::memcpy(eyeData.data(), &eyes[0], sizeof(fm::EyeGeometry));
    std::memcpy(eyeData.data() + fm::kEyeParameterStride, &eyes[1], sizeof(fm::EyeGeometry));
    // The x coordinate is halfway between mouth corners 48 and 49, and the y coordinate is taken
    // from point 27.
    const fm::MouthGeometry mouth = {
        Fixed({0.5f * (face.points[48].x + face.points[49].x), face.points[27].y}),
        fm::ToFixed(face.maxMouthOpening), fm::ToFixed(face.lipThickness)};
    // The added terminator is counted in the "usr" entry's size, so a reader gets a terminated
    // string.
    const std::string name = style.name + '\0';

    // The && chain stops at the first failed write, so later entries are skipped. Entries land in
    // the package in the order written here.
    const bool written =
        out.WritePicture("thm", &thumbnail.picture, 0, false, 0) &&
        out.WritePicture("for", &picture.picture, 0, false, 0) &&
        out.WritePicture("bak", &background.picture, 0, false, 0) &&
        out.WritePicture("eye", &iris.picture, 0, false, 0) &&
        out.WriteEntry(PackageEntryHeader::Make("ctr", 0, fm::kControlPointRecordSize),
                       points.bytes.data()) &&
        WriteRecord(out, fm::kHeadParameterKind, head, fm::kHeadParameterSize) &&
        out.WriteEntry(PackageEntryHeader::Make("par", fm::kEyeParameterKind,
                                                static_cast<uint32_t>(eyeData.size())),
                       eyeData.data()) &&
        WriteRecord(out, fm::kMouthParameterKind, mouth, fm::kMouthParameterSize) &&
        out.WriteEntry(PackageEntryHeader::Make("usr", 0, static_cast<uint32_t>(name.size())),
                       name.data());
    // Close runs even after a failed write, so the file is not left open. A failure of either the
    // writes or the close makes the call return false.
    const bool closed = out.Close();
    if (!written || !closed) {
        Trace("make-demo-assets: writing " + path + " failed");
        return false;
    }
    return true;
}

}  // namespace zo::demo
