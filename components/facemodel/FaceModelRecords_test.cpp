/*
 * Tests that the face-model record readers find each field at its byte offset, refuse data of the
 * wrong length, and that writers and setters put values back where the readers look. Every value
 * is built by hand as little-endian bytes, so each test pins down both the offsets and the byte
 * order.
 */
#include "components/facemodel/FaceModelRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace zo::facemodel {
namespace {

// Points 0 to 49 sit 8 bytes apart from offset 28, x then y, while points 50 and 51 (the two lip
// centres) are read from 1980 and 1988 near the record's end, not from 28 + 50 × 8 = 428.
TEST(ControlPointRecord, PointsZeroToFortyNineFollowTheHeadAndTheLastTwoEndTheRecord) {
    std::vector<std::uint8_t> data(kControlPointRecordSize, 0);
    // Little-endian 16.16 values written by hand at the documented offsets.
    auto put = [&](std::size_t offset, std::int32_t v) {
        // Writes v as four bytes, lowest first: -1 gives four 0xff bytes, and 0x10000 (1.0 in
        // 16.16) gives 00 00 01 00.
        for (int i = 0; i < 4; ++i)
            data[offset + i] = std::uint8_t(std::uint32_t(v) >> (8 * i));
    };
    data[0] = 2;
    put(28, 0x10000);       // point 0 x
    put(32, -0x18000);      // point 0 y
    put(28 + 49 * 8, 7);    // point 49 x
    put(1980, 0x7fffffff);  // point 50 x
    put(1992, -1);          // point 51 y
    const auto record = ReadControlPoints(data);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Version(), 2);
    EXPECT_EQ(record->Point(0), (FixedPoint{0x10000, -0x18000}));
    EXPECT_EQ(record->Point(49).x, 7);
    EXPECT_EQ(record->Point(kUpperLipCentre).x, 0x7fffffff);
    EXPECT_EQ(record->Point(kLowerLipCentre).y, -1);

    // The setters write into the copy's bytes: y = 4 of point 51 lands as the low byte at 1992,
    // and version 0x0102 is stored as two little-endian bytes, 2 then 1.
    ControlPointRecord copy = *record;
    copy.SetPoint(kLowerLipCentre, {3, 4});
    copy.SetVersion(0x0102);
    EXPECT_EQ(copy.bytes[1992], 4);
    EXPECT_EQ(copy.bytes[0], 2);
    EXPECT_EQ(copy.bytes[1], 1);
}

TEST(FaceModelRecords, ReadersAcceptOnlyTheirExactSize) {
    // The lambda's size + delta - 1 gives size - 1 for delta 0 and size + 1 for delta 2, so each
    // reader is tried one byte short and one byte long.
    for (std::size_t delta : {std::size_t{0}, std::size_t{2}}) {
        // delta 0: one byte short; delta 2: one byte too many.
        auto sized = [&](std::size_t size) { return std::vector<std::uint8_t>(size + delta - 1); };
        EXPECT_FALSE(ReadControlPoints(sized(kControlPointRecordSize)));
        EXPECT_FALSE(ReadPlacement(sized(kPlacementRecordSize)));
        EXPECT_FALSE(ReadAttributes(sized(kAttributeRecordSize)));
        EXPECT_FALSE(ReadHeadParameters(sized(kHeadParameterSize)));
        EXPECT_FALSE(ReadEyeParameters(sized(kEyeParameterSize)));
        EXPECT_FALSE(ReadMouthParameters(sized(kMouthParameterSize)));
    }
}

TEST(FaceModelRecords, EyeParametersTakeTheHeadOfEachEyeBlock) {
    std::vector<std::uint8_t> data(kEyeParameterSize, 0);
    // A raw 1 here is the fixed-point value 1, not 1.0.
    data[0] = 1;                         // left centre x
    // The right eye's block starts one stride in, and its iris radius is 12 bytes into the block.
    data[kEyeParameterStride + 12] = 9;  // right iris radius
    const auto eyes = ReadEyeParameters(data);
    ASSERT_TRUE(eyes);
    EXPECT_EQ((*eyes)[0].centre.x, 1);
    EXPECT_EQ((*eyes)[1].irisRadius, 9);
    // Only the head of each block is read, so the right eye's centre stays 0 even though the left
    // one's bytes are set.
    EXPECT_EQ((*eyes)[1].centre.x, 0);
}

TEST(FaceModelRecords, AttributesAndPlacementSurviveWriteAndRead) {
    AttributeRecord att;
    att.flags = kAttributeHasEyes | kAttributeHasMouth;
    att.rightEye.irisRadius = ToFixed(2.5);
    att.irisColour = 0xff102030;
    const auto bytes = WriteAttributes(att);
    EXPECT_EQ(bytes[0], kAttributeVersion);
    // The right eye starts at offset 64 and its iris radius 12 bytes after that; byte 2 of
    // 0x00028000 is 0x02.
    EXPECT_EQ(bytes[64 + 12 + 2], 2);  // 2.5 in 16.16 is 0x00028000
    const auto back = ReadAttributes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rightEye.irisRadius, att.rightEye.irisRadius);
    EXPECT_EQ(back->irisColour, att.irisColour);

    PlacementRecord psc;
    psc.frameTop = -3;
    const auto pbytes = WritePlacement(psc);
    // frameTop is stored at offset 52, and -3 has 0xfd as its low byte.
    EXPECT_EQ(pbytes[52], 0xfd);
    EXPECT_EQ(ReadPlacement(pbytes)->frameTop, -3);
}

}  // namespace
}  // namespace zo::facemodel
