#pragma once

// The records of a face package that the application writes when it converts
// an exported face and that the face player control reads to draw it. Both
// sides include this header and nothing else defines these layouts, so a
// change here is a change of the file format: fields are only ever appended
// (into the reserved tails), never moved or resized.
//
// All numbers are little-endian; there is no padding. Coordinates are in
// pixels of the face picture ("for") as stored in the same package, origin at
// its top-left corner, y growing downwards, as signed 16.16 fixed point
// (65536 = one pixel) unless a field says otherwise. Colours are four bytes
// blue, green, red, alpha (the byte order of a format 0 picture).
//
// Entries and where they come from:
//   "ctr"/"ctf"  ControlPointRecord, 1,996 bytes. The authoring program writes
//                "ctr" (or "ctf"); the converted face holds "ctf", version 2,
//                scaled to the stored face picture.
//   "psc"        PlacementRecord, 116 bytes, written right after the "for" and
//                "msk" pictures of a converted face.
//   "att"        AttributeRecord, 128 bytes, the last entry of a converted face.
//   "par"        parameter records of the authoring program; the entry's flags
//                hold the kind. Kinds 40, 50 and 51 carry the values below
//                (HeadParameters, EyeParameters, MouthParameters) that the
//                conversion gathers into "att"; other kinds are dropped.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zo::facemodel {

static_assert(std::endian::native == std::endian::little,
              "the records are stored in the machine's byte order");

// ---------------------------------------------------------------------------
// Control points

// The 52 landmarks of a face, by index. "Left" and "right" are as seen in the
// picture (the viewer's left), not the person's.
//
//   0-16   face outline, from the left ear over the chin (8) to the right ear
//   17-21  left brow, outer end to inner end
//   22-26  right brow, inner end to outer end
//   27-30  nose bridge, from between the eyes down to the tip
//   31-35  nose base: left nostril wing, left nostril, centre below the tip,
//          right nostril, right nostril wing
//   36-41  left eye: outer corner, upper lid (2), inner corner, lower lid (2)
//   42-47  right eye: inner corner, upper lid (2), outer corner, lower lid (2)
//   48-51  lips: left mouth corner, right mouth corner, upper lip centre,
//          lower lip centre
enum FaceLandmark : int {
    kOutlineFirst = 0,
    kChin = 8,
    kOutlineLast = 16,
    kLeftBrowFirst = 17,
    kLeftBrowLast = 21,
    kRightBrowFirst = 22,
    kRightBrowLast = 26,
    kNoseBridgeFirst = 27,
    kNoseTip = 30,
    kNoseBaseFirst = 31,
    kNoseBaseLast = 35,
    kLeftEyeFirst = 36,
    kLeftEyeLast = 41,
    kRightEyeFirst = 42,
    kRightEyeLast = 47,
    kLeftMouthCorner = 48,
    kRightMouthCorner = 49,
    kUpperLipCentre = 50,
    kLowerLipCentre = 51,
};

inline constexpr int kControlPointCount = 52;
inline constexpr std::size_t kControlPointRecordSize = 1996;
// Version 2 added the two points stored in the record's tail; an older record
// has no lip centres and is refused.
inline constexpr std::uint16_t kControlPointVersion = 2;

// A point in 16.16 fixed-point pixels.
struct FixedPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const FixedPoint&, const FixedPoint&) = default;
};

// Control-point record ("ctr"/"ctf"). Points 0-49 follow each other from
// byte 28; points 50 and 51 sit at the very end. The bytes in between belong
// to the authoring program and are carried along unchanged.
//
// | bytes       | field                                   |
// |-------------|-----------------------------------------|
// | 0-1         | version (uint16)                        |
// | 2-27        | authoring program's data                |
// | 28-427      | points 0-49, (x, y) int32 16.16 each    |
// | 428-1979    | authoring program's data                |
// | 1980-1995   | points 50-51, (x, y) int32 16.16 each   |
struct ControlPointRecord {
    std::array<std::uint8_t, kControlPointRecordSize> bytes{};

    std::uint16_t Version() const;
    void SetVersion(std::uint16_t version);
    FixedPoint Point(int index) const;  // index 0-51
    void SetPoint(int index, FixedPoint point);

    // Byte offset of a point's x coordinate (y follows at +4).
    static constexpr std::size_t PointOffset(int index) {
        return index < 50 ? 28 + std::size_t(index) * 8 : 1980 + std::size_t(index - 50) * 8;
    }
};
static_assert(ControlPointRecord::PointOffset(49) + 8 == 428);
static_assert(ControlPointRecord::PointOffset(51) + 8 == kControlPointRecordSize);

// ---------------------------------------------------------------------------
// Placement record ("psc"): the sizes of the face pictures and where the face
// sits in the control's 320 x 240 frame.
inline constexpr std::uint16_t kPlacementVersion = 1;

struct PlacementRecord {
    std::uint16_t version = kPlacementVersion;  //   0
    std::uint16_t flags = 0;                    //   2  kPlacementHasMask
    std::int32_t faceWidth = 0;                 //   4  "for" as stored, pixels
    std::int32_t faceHeight = 0;                //   8
    std::int32_t maskWidth = 0;                 //  12  "msk" as stored, pixels
    std::int32_t maskHeight = 0;                //  16
    std::int32_t sourceWidth = 0;               //  20  "for" as exported, pixels
    std::int32_t sourceHeight = 0;              //  24
    std::int32_t scale = 0;                     //  28  stored / exported, 16.16
    std::int32_t faceFormat = 0;                //  32  ImageContext format index
    std::int32_t maskFormat = 0;                //  36
    std::int32_t frameWidth = 0;                //  40  the frame the face was fitted to
    std::int32_t frameHeight = 0;               //  44
    std::int32_t frameLeft = 0;                 //  48  face picture centred in the
    std::int32_t frameTop = 0;                  //  52  frame, pixels (may be < 0)
    std::uint8_t reserved[60] = {};             //  56  zero; room to append fields
};
inline constexpr std::uint16_t kPlacementHasMask = 1;
inline constexpr std::size_t kPlacementRecordSize = 116;
static_assert(sizeof(PlacementRecord) == kPlacementRecordSize);
static_assert(offsetof(PlacementRecord, frameTop) == 52);
static_assert(offsetof(PlacementRecord, reserved) == 56);

// ---------------------------------------------------------------------------
// Parameter records of the authoring program ("par", kind in the flags), as
// far as the face is drawn from them. Coordinates are in pixels of the
// exported face picture (before any scaling), 16.16.

// Kind 40, 28 bytes: head.
inline constexpr std::uint32_t kHeadParameterKind = 40;
struct HeadParameters {
    std::uint32_t skinColour = 0;  //  0
    std::uint32_t lipColour = 0;   //  4
    std::uint32_t irisColour = 0;  //  8
    FixedPoint pivot;              // 12  point the head turns and nods about
    std::int32_t turnLimit = 0;    // 20  degrees, left/right
    std::int32_t nodLimit = 0;     // 24  degrees, up/down
};
static_assert(sizeof(HeadParameters) == 28);

// Kind 50, 288 bytes: two eyes of 144 bytes (left, then right). Each eye
// begins with the values below; the remaining 128 bytes are the authoring
// program's (lid shapes) and are not used here.
inline constexpr std::uint32_t kEyeParameterKind = 50;
struct EyeGeometry {
    FixedPoint centre;               // 0  eyeball centre
    std::int32_t eyeballRadius = 0;  // 8  16.16 pixels
    std::int32_t irisRadius = 0;     // 12 16.16 pixels
};
static_assert(sizeof(EyeGeometry) == 16);
inline constexpr std::size_t kEyeParameterSize = 288;
inline constexpr std::size_t kEyeParameterStride = 144;

// Kind 51, 672 bytes: mouth. It begins with the values below; the rest
// (teeth and tongue shapes) is the authoring program's.
inline constexpr std::uint32_t kMouthParameterKind = 51;
struct MouthGeometry {
    FixedPoint jawPivot;            // 0  point the jaw opens about
    std::int32_t maxOpening = 0;    // 8  16.16 pixels at full opening
    std::int32_t lipThickness = 0;  // 12 16.16 pixels
};
static_assert(sizeof(MouthGeometry) == 16);
inline constexpr std::size_t kMouthParameterSize = 672;
inline constexpr std::size_t kHeadParameterSize = 28;

// ---------------------------------------------------------------------------
// Attribute record ("att"): everything a renderer needs besides the pictures,
// in pixels of the stored face picture. Flags tell which parts were present
// in the exported face; absent parts are zero.
inline constexpr std::uint16_t kAttributeVersion = 1;
inline constexpr std::uint16_t kAttributeHasHead = 1;           // from kind 40
inline constexpr std::uint16_t kAttributeHasEyes = 2;           // from kind 50
inline constexpr std::uint16_t kAttributeHasMouth = 4;          // from kind 51
inline constexpr std::uint16_t kAttributeHasControlPoints = 8;  // from "ctr"/"ctf"

struct AttributeRecord {
    std::uint16_t version = kAttributeVersion;  //   0
    std::uint16_t flags = 0;                    //   2
    std::int32_t pictureWidth = 0;              //   4  stored "for", pixels
    std::int32_t pictureHeight = 0;             //   8
    std::int32_t scale = 0;                     //  12  stored / exported, 16.16
    std::int32_t faceLeft = 0;                  //  16  bounding box of the outline
    std::int32_t faceTop = 0;                   //  20  and brows (control points),
    std::int32_t faceRight = 0;                 //  24  16.16
    std::int32_t faceBottom = 0;                //  28
    FixedPoint headPivot;                       //  32  kind 40
    std::int32_t turnLimit = 0;                 //  40  degrees
    std::int32_t nodLimit = 0;                  //  44  degrees
    EyeGeometry leftEye;                        //  48  kind 50
    EyeGeometry rightEye;                       //  64
    FixedPoint leftMouthCorner;                 //  80  control points 48, 49
    FixedPoint rightMouthCorner;                //  88
    MouthGeometry mouth;                        //  96  kind 51
    std::uint32_t skinColour = 0;               // 112  kind 40, B G R A
    std::uint32_t lipColour = 0;                // 116
    std::uint32_t irisColour = 0;               // 120
    std::uint8_t reserved[4] = {};              // 124  zero
};
inline constexpr std::size_t kAttributeRecordSize = 128;
static_assert(sizeof(AttributeRecord) == kAttributeRecordSize);
static_assert(offsetof(AttributeRecord, leftEye) == 48);
static_assert(offsetof(AttributeRecord, mouth) == 96);
static_assert(offsetof(AttributeRecord, skinColour) == 112);

// ---------------------------------------------------------------------------
// Reading and writing. Each reader takes an entry's data and accepts it only
// at its exact size; each writer gives the entry's data.

std::optional<ControlPointRecord> ReadControlPoints(std::span<const std::uint8_t> data);
std::optional<PlacementRecord> ReadPlacement(std::span<const std::uint8_t> data);
std::optional<AttributeRecord> ReadAttributes(std::span<const std::uint8_t> data);
std::optional<HeadParameters> ReadHeadParameters(std::span<const std::uint8_t> data);
// Both eyes from a kind 50 record: [0] left, [1] right.
std::optional<std::array<EyeGeometry, 2>> ReadEyeParameters(std::span<const std::uint8_t> data);
std::optional<MouthGeometry> ReadMouthParameters(std::span<const std::uint8_t> data);

std::array<std::uint8_t, kPlacementRecordSize> WritePlacement(const PlacementRecord& record);
std::array<std::uint8_t, kAttributeRecordSize> WriteAttributes(const AttributeRecord& record);

// 16.16 fixed point from and to pixels.
constexpr std::int32_t ToFixed(double pixels) {
    return std::int32_t(pixels * 65536.0);
}
constexpr double FromFixed(std::int32_t fixed) {
    return fixed / 65536.0;
}

}  // namespace zo::facemodel
