/*
 * Converts a package of type "cm0" into a new package of type "xm0", one entry at a time.
 * ConvertExportedFace checks the arguments and the input type, then passes each counted entry
 * header, in file order, to a single FaceConversion. Pictures are rewritten as they arrive, while
 * control points and parameter records are only kept. The face picture sets scale_ and the face
 * size, and Finish applies these to the kept records before writing the "ctf" and "att" entries,
 * so Finish must run after the last entry. The output is built at a PendingFile path and committed
 * only when every step succeeds.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "app/PendingFile.h"
#include "components/facemodel/FaceModelRecords.h"
#include "picture/PictureRoutines.h"
#include "picture/resize/PictureResize.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

namespace fm = facemodel;

constexpr int32_t kThumbnailSide = 96;

// A 16.16 coordinate times the face's scale, rounded half away from zero
// (negative values a hair less eagerly, so -0.5 stays at 0).
int32_t ScaleFixed(int32_t value, double scale) {
    // Worked at a scale of 0.5: 3 gives 1.5 + 0.5, so 2; -3 gives int(-1.5 - 0.499) = int(-1.999),
    // which truncates to -1; -5 gives -2.5 and then -2; -5.2 gives int(-3.099) = -3.
    const double product = double(value) * scale;
    return product >= 0 ? int32_t(product + 0.5) : int32_t(product - 0.499);
}

// Both coordinates go through ScaleFixed with the same scale.
fm::FixedPoint ScalePoint(fm::FixedPoint point, double scale) {
    return {ScaleFixed(point.x, scale), ScaleFixed(point.y, scale)};
}

// Keeps the state of one conversion between entries: the face's scale and fitted size, the first
// control-point record and the latest parameter records. Finish turns this state into the last two
// output entries.
class FaceConversion {
public:
    FaceConversion(PackageFile& in, PackageFile& out, int quality, int maxWidth, int maxHeight)
        : in_(in), out_(out), quality_(quality), maxWidth_(maxWidth), maxHeight_(maxHeight) {}

    // The tag picks the handler. An entry with any other tag is skipped together with its alpha
    // companion, so it does not reach the output. A false result stops the whole conversion.
    bool ConvertEntry(PackageEntryHeader header) {
        if (header.TagIs("for"))
            return ConvertFace(header);
        if (header.TagIs("thm"))
            return ConvertThumbnail(header);
        if (header.TagIs("bak"))
            return ConvertBackground(header);
        if (header.TagIs("tee") || header.TagIs("ton") || header.TagIs("eye"))
            return Reencode(header);
        if (header.TagIs("ctr") || header.TagIs("ctf"))
            return ReadControlPoints(header);
        if (header.TagIs("par"))
            return ReadParameters(header);
        return in_.SkipCountedEntry(header);
    }

    // After the last entry: the control points at the face's scale, then the
    // attribute record.
    bool Finish() {
        // Without its picture there is no face to show, whatever else the
        // export holds.
        if (faceWidth_ == 0) {
            Trace("ConvertExportedFace: the export holds no face picture");
            return false;
        }
        // The points are scaled here rather than when read, so they get the scale set by the face
        // picture whichever of the two entries came first.
        if (points_) {
            // A record older than kControlPointVersion is refused. Any other record is stamped
            // with kControlPointVersion once its points are scaled.
            if (points_->Version() < fm::kControlPointVersion) {
                Trace("ConvertExportedFace: control points of an old version");
                return false;
            }
            for (int i = 0; i < fm::kControlPointCount; ++i)
                points_->SetPoint(i, ScalePoint(points_->Point(i), scale_));
            points_->SetVersion(fm::kControlPointVersion);
            // The whole record is written back, so every byte outside the points passes through
            // unchanged.
            if (!out_.WriteEntry(PackageEntryHeader::Make("ctf", 0, fm::kControlPointRecordSize),
                                 points_->bytes.data()))
                return false;
        }
        // The attribute entry is written whether or not any points or parameter records were
        // found; its flags tell which parts it holds.
        const auto att = fm::WriteAttributes(Attributes());
        return out_.WriteEntry(PackageEntryHeader::Make("att", 0, att.size()), att.data());
    }

private:
    // On success, PackageFile::ReadPicture also cuts header->flags down to the picture's kind
    // bits. The handlers then pass those bits to WritePicture as the kind.
    bool ReadPicture(PackageEntryHeader* header, Picture* picture) {
        if (in_.ReadPicture(header, picture->get()))
            return true;
        Trace("ConvertExportedFace: picture " + header->Tag() + " cannot be read");
        return false;
    }

    // A requested size below 1 becomes 1. A picture already at the requested size is not passed
    // through the filter at all.
    bool Resize(Picture* picture, int32_t width, int32_t height) {
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width == picture->width() && height == picture->height())
            return true;
        return pictureResize(picture->get(), width, height, nullptr);
    }

    // The face picture becomes an opaque colour picture and a grey mask of
    // its alpha, both fitted into the frame.
    bool ConvertFace(PackageEntryHeader header) {
        Picture face;
        // Converting to BGRA32 gives every pixel an alpha byte at offset 3, even when the stored
        // picture had none.
        if (!ReadPicture(&header, &face) || !pictureConvert(face.get(), kFormatBgra32, nullptr))
            return false;
        Picture mask;
        if (!mask.Create(face.width(), face.height(), kFormatBgr24))
            return false;
        for (int32_t y = 0; y < face.height(); ++y) {
            uint8_t* colour = face.Row(y);
            uint8_t* grey = mask.Row(y);
            for (int32_t x = 0; x < face.width(); ++x) {
                // The alpha byte fills all three bytes of the mask pixel, which makes the mask
                // grey. The colour pixel's own alpha is then made opaque.
                std::memset(grey + 3 * x, colour[4 * x + 3], 3);
                colour[4 * x + 3] = 255;
            }
        }
        const int32_t sourceWidth = face.width(), sourceHeight = face.height();
        // The arithmetic uses 64 bits so a side times a frame limit cannot overflow. Example,
        // 800x700 into 320x240: the width limit gives 320x280 (700*320/800), then the height limit
        // gives 274x240 (320*240/280 = 274.28, truncated).
        int64_t width = sourceWidth, height = sourceHeight;
        if (width > maxWidth_) {
            height = height * maxWidth_ / width;
            width = maxWidth_;
        }
        if (height > maxHeight_) {
            width = width * maxHeight_ / height;
            height = maxHeight_;
        }
        width = std::max<int64_t>(width, 1);
        height = std::max<int64_t>(height, 1);
        // The scale comes from the widths alone: 800 fitted to 274 gives 0.3425, and a face that
        // already fits keeps 1.0.
        scale_ = double(width) / double(sourceWidth);
        if (!Resize(&face, int32_t(width), int32_t(height)) ||
            !Resize(&mask, int32_t(width), int32_t(height)))
            return false;
        // The filter may soften the edge of an alpha it thinks is there.
        for (int32_t y = 0; y < face.height(); ++y) {
            uint8_t* colour = face.Row(y);
            for (int32_t x = 0; x < face.width(); ++x)
                colour[4 * x + 3] = 255;
        }
        // By now header.flags holds only the kind. As a BGRA32 JPEG, the face is stored as a
        // colour entry plus an uncounted alpha entry; the BGR24 mask is stored as one entry.
        if (!out_.WritePicture("for", face.get(), header.flags, true, quality_) ||
            !out_.WritePicture("msk", mask.get(), 0, true, quality_))
            return false;
        // These are set only after both pictures are written, and Finish treats a zero width as a
        // missing face picture.
        faceWidth_ = face.width();
        faceHeight_ = face.height();

        fm::PlacementRecord psc;
        psc.flags = fm::kPlacementHasMask;
        psc.faceWidth = psc.maskWidth = faceWidth_;
        psc.faceHeight = psc.maskHeight = faceHeight_;
        psc.sourceWidth = sourceWidth;
        psc.sourceHeight = sourceHeight;
        psc.scale = fm::ToFixed(scale_);
        psc.faceFormat = kFormatBgra32;
        psc.maskFormat = kFormatBgr24;
        psc.frameWidth = maxWidth_;
        psc.frameHeight = maxHeight_;
        // The fitted face is centred in the frame: 200x100 in a 320x240 frame gives a left of 60
        // and a top of 70.
        psc.frameLeft = (maxWidth_ - faceWidth_) / 2;
        psc.frameTop = (maxHeight_ - faceHeight_) / 2;
        const auto bytes = fm::WritePlacement(psc);
        return out_.WriteEntry(PackageEntryHeader::Make("psc", 0, bytes.size()), bytes.data());
    }

    bool ConvertThumbnail(PackageEntryHeader header) {
        Picture thumbnail;
        if (!ReadPicture(&header, &thumbnail))
            return false;
        // The factor brings the longer side to kThumbnailSide: 640x480 gives 0.15 and so 96x72.
        // The thumbnail is written raw with kind 0, so quality plays no part.
        const double factor =
            double(kThumbnailSide) / double(std::max(thumbnail.width(), thumbnail.height()));
        return Resize(&thumbnail, int32_t(thumbnail.width() * factor),
                      int32_t(thumbnail.height() * factor)) &&
               out_.WritePicture("thm", thumbnail.get(), 0, false, 0);
    }

    // The background is scaled by scale_ and rounded to the nearest pixel: 640x480 at 0.5 gives
    // 320x240. It keeps its kind and is stored as JPEG at the requested quality.
    bool ConvertBackground(PackageEntryHeader header) {
        Picture background;
        return ReadPicture(&header, &background) &&
               Resize(&background, int32_t(background.width() * scale_ + 0.5),
                      int32_t(background.height() * scale_ + 0.5)) &&
               out_.WritePicture("bak", background.get(), header.flags, true, quality_);
    }

    // The picture keeps its size and kind; only the pixels are encoded again as JPEG at the
    // requested quality.
    bool Reencode(PackageEntryHeader header) {
        Picture picture;
        const std::string tag = header.Tag();
        return ReadPicture(&header, &picture) &&
               out_.WritePicture(tag, picture.get(), header.flags, true, quality_);
    }

    // Both "ctr" and "ctf" entries feed points_. Only the first one is kept; any later one is
    // skipped together with its alpha companion.
    bool ReadControlPoints(const PackageEntryHeader& header) {
        if (points_)
            return in_.SkipCountedEntry(header);
        std::vector<uint8_t> data;
        // An alpha companion, when the flags announce one, is skipped so that the next header read
        // is the next counted entry.
        if (!in_.ReadEntryData(header, &data) || !in_.SkipAlphaCompanion(header))
            return false;
        // A record of the wrong size yields no value, and that fails the conversion.
        points_ = fm::ReadControlPoints(data);
        if (!points_)
            Trace("ConvertExportedFace: control points of a wrong size");
        return points_.has_value();
    }

    // The entry's flags choose the record kind. A record that parses replaces any earlier one of
    // its kind; one that does not parse leaves the earlier one in place. An unknown kind is
    // ignored and does not fail the conversion.
    bool ReadParameters(const PackageEntryHeader& header) {
        std::vector<uint8_t> data;
        if (!in_.ReadEntryData(header, &data) || !in_.SkipAlphaCompanion(header))
            return false;
        // A record of a known kind but another size is not ours to read.
        switch (header.flags) {
            case fm::kHeadParameterKind:
                if (auto head = fm::ReadHeadParameters(data))
                    head_ = head;
                break;
            case fm::kEyeParameterKind:
                if (auto eyes = fm::ReadEyeParameters(data))
                    eyes_ = eyes;
                break;
            case fm::kMouthParameterKind:
                if (auto mouth = fm::ReadMouthParameters(data))
                    mouth_ = mouth;
                break;
            default:
                break;
        }
        return true;
    }

    // The centre and both radii are scaled by the same rule as the control points.
    fm::EyeGeometry ScaleEye(const fm::EyeGeometry& eye) const {
        return {ScalePoint(eye.centre, scale_), ScaleFixed(eye.eyeballRadius, scale_),
                ScaleFixed(eye.irisRadius, scale_)};
    }

    // Builds the record from the face size and whichever kept records exist, setting one flag for
    // each part present. Positions and lengths are scaled; the head's turn and nod limits and its
    // colours are copied unchanged.
    fm::AttributeRecord Attributes() const {
        fm::AttributeRecord att;
        att.pictureWidth = faceWidth_;
        att.pictureHeight = faceHeight_;
        att.scale = fm::ToFixed(scale_);
        if (points_) {
            // points_ already holds the scaled points.
            att.flags |= fm::kAttributeHasControlPoints;
            // The box starts at the first outline point and widens over every point from
            // kOutlineFirst to kRightBrowLast, ending with the smallest and largest x and y among
            // them.
            fm::FixedPoint first = points_->Point(fm::kOutlineFirst);
            att.faceLeft = att.faceRight = first.x;
            att.faceTop = att.faceBottom = first.y;
            for (int i = fm::kOutlineFirst; i <= fm::kRightBrowLast; ++i) {
                const fm::FixedPoint p = points_->Point(i);
                att.faceLeft = std::min(att.faceLeft, p.x);
                att.faceRight = std::max(att.faceRight, p.x);
                att.faceTop = std::min(att.faceTop, p.y);
                att.faceBottom = std::max(att.faceBottom, p.y);
            }
            att.leftMouthCorner = points_->Point(fm::kLeftMouthCorner);
            att.rightMouthCorner = points_->Point(fm::kRightMouthCorner);
        }
        if (head_) {
            att.flags |= fm::kAttributeHasHead;
            att.headPivot = ScalePoint(head_->pivot, scale_);
            att.turnLimit = head_->turnLimit;
            att.nodLimit = head_->nodLimit;
            att.skinColour = head_->skinColour;
            att.lipColour = head_->lipColour;
            att.irisColour = head_->irisColour;
        }
        if (eyes_) {
            att.flags |= fm::kAttributeHasEyes;
            // Entry 0 of the eye record becomes the left eye and entry 1 the right eye.
            att.leftEye = ScaleEye((*eyes_)[0]);
            att.rightEye = ScaleEye((*eyes_)[1]);
        }
        if (mouth_) {
            att.flags |= fm::kAttributeHasMouth;
            att.mouth = {ScalePoint(mouth_->jawPivot, scale_),
                         ScaleFixed(mouth_->maxOpening, scale_),
                         ScaleFixed(mouth_->lipThickness, scale_)};
        }
        return att;
    }

    PackageFile& in_;
    PackageFile& out_;
    const int quality_;
    const int maxWidth_;
    const int maxHeight_;
    // Stays at 1.0 until a face picture has been converted.
    double scale_ = 1.0;
    // Zero until the face pictures are written; Finish refuses the conversion while it is zero.
    int32_t faceWidth_ = 0;
    int32_t faceHeight_ = 0;
    // Each of these stays empty until a record of its kind has been read and parsed.
    std::optional<fm::ControlPointRecord> points_;
    std::optional<fm::HeadParameters> head_;
    std::optional<std::array<fm::EyeGeometry, 2>> eyes_;
    std::optional<fm::MouthGeometry> mouth_;
};

}  // namespace

bool ConvertExportedFace(const std::string& input, const std::string& output, int quality,
                         int maxWidth, int maxHeight) {
    // A quality outside 1..100, or a frame side of zero or less, is refused before any file is
    // opened.
    if (quality < 1 || quality > 100 || maxWidth <= 0 || maxHeight <= 0)
        return false;
    // The output is built at pending.path(). No early return reaches Commit, and the tests expect
    // an earlier output file to stay as it was with no temporary file left behind.
    PendingFile pending(output);
    PackageFile in, out;
    if (!in.OpenRead(input))
        return false;
    if (!in.TypeIs("cm0")) {
        Trace("ConvertExportedFace: " + input + " is not an exported face");
        return false;
    }
    if (!out.Create(pending.path(), "xm0"))
        return false;
    FaceConversion conversion(in, out, quality, maxWidth, maxHeight);
    // Exactly count() counted entries are read. Alpha companions are taken inside ConvertEntry,
    // and any bytes after the last counted entry are never read.
    for (uint32_t i = 0; i < in.count(); ++i) {
        PackageEntryHeader header;
        if (!in.ReadEntryHeader(&header)) {
            Trace("ConvertExportedFace: " + input + " ends before its last entry");
            return false;
        }
        if (!conversion.ConvertEntry(header)) {
            Trace("ConvertExportedFace: entry " + header.Tag() + " of " + input + " failed");
            return false;
        }
    }
    // The output is closed first, which writes its header and count. Only then is the input closed
    // and the pending file committed.
    if (!conversion.Finish() || !out.Close())
        return false;
    in.Close();
    return pending.Commit();
}

}  // namespace zo
