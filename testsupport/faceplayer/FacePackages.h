/*
 * Builds test packages in memory. PackageBytes lays out a 4-byte type and a little-endian entry
 * count. Each entry then gets a 4-byte tag, its flags, its data size, a zero word and the data.
 * TestFace computes 52 control points in its constructor and paints a matching 200 x 220 picture.
 * Package joins the picture and the points under type xm0, and ScriptPackage wraps an encoded
 * emotion-script header and its tracks under xs0.
 */
#pragma once

// Packages for the face player's tests, written byte by byte: a small face
// drawn here (skin, eye openings, brows, nose, lips) with its 52 control
// points, and emotion scripts.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "components/facemodel/FaceModelRecords.h"
#include "components/faceplayer/EmotionScript.h"
#include "platform/bytes/LittleEndian.h"

namespace zo::test {

struct PackageEntry {
    std::string tag;
    uint32_t flags = 0;
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> PackageBytes(const char* type,
                                         const std::vector<PackageEntry>& entries) {
    // The type takes four bytes: at most three characters, then zero padding, so "xm0" becomes
    // 'x', 'm', '0', 0.
    std::vector<uint8_t> out(4, 0);
    std::memcpy(out.data(), type, std::min<std::size_t>(3, std::strlen(type)));
    AppendLe32(out, static_cast<uint32_t>(entries.size()));
    for (const PackageEntry& e : entries) {
        std::vector<uint8_t> tag(4, 0);
        // Tags follow the same rule as the type: a longer tag is cut to three characters, and a
        // shorter one is padded with zero bytes.
        std::memcpy(tag.data(), e.tag.data(), std::min<std::size_t>(3, e.tag.size()));
        out.insert(out.end(), tag.begin(), tag.end());
        AppendLe32(out, e.flags);
        AppendLe32(out, static_cast<uint32_t>(e.data.size()));
        // Every entry header is 16 bytes: tag, flags, size and a word written as 0.
        AppendLe32(out, 0);
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The test face: 200 x 220 pixels, format 0, transparent around the head and
// in the eye openings, or with eyes painted on where it has no openings.
struct TestFace {
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 220;
    // 52 (x, y) pairs in picture pixels, filled by the constructor.
    float points[52][2] = {};
    bool eyeOpenings = true;

    TestFace() {
        const float cx = 100, cy = 115;
        for (int i = 0; i <= 16; ++i) {  // outline from ear to ear under the chin
            // The angle falls from about pi at i = 0 to 0 at i = 16, so the outline runs from the
            // left ear, under the chin, to the right ear. For example, i = 8 gives a = pi/2 and
            // the point (100, 190).
            const float a = 3.14159f * (1.0f - i / 16.0f);
            points[i][0] = cx + 75 * std::cos(a);
            // The two end points get no vertical term, so both ears sit at y = 105, at about (25,
            // 105) and (175, 105).
            points[i][1] = cy - 10 + 85 * std::sin(a) * (i == 0 || i == 16 ? 0.0f : 1.0f);
        }
        for (int i = 0; i < 5; ++i) {  // brows
            points[17 + i][0] = 48 + i * 9;
            // The arch lifts the middle brow point by 4 and its neighbours by 3. The left brow
            // spans x 48 to 84 and the right brow 116 to 152, with both ends at y 78.
            const float arch = i == 2 ? 4.0f : (i == 1 || i == 3 ? 3.0f : 0.0f);
            points[17 + i][1] = 78 - arch;  // the brows are symmetric about the middle
            points[22 + i][0] = 116 + i * 9;
            points[22 + i][1] = 78 - arch;
        }
        for (int i = 0; i < 4; ++i) {  // nose bridge
            points[27 + i][0] = cx;
            points[27 + i][1] = 95 + i * 10;
        }
        for (int i = 0; i < 5; ++i) {  // nose base
            points[31 + i][0] = 88 + i * 6;
            points[31 + i][1] = 130 + (i == 2 ? 2 : 0);
        }
        auto eye = [&](int first, float ex, bool left) {
            // For the left eye at ex = 66, the x values come out as 50, 60, 72, 82, 72, 60. The
            // right eye at 134 gives 118, 128, 140, 150, 140, 128. The y values run corner, top,
            // top, corner, bottom, bottom.
            const float s = left ? -1 : 1;  // outer corner first for the left eye
            const float xs[6] = {ex + 16 * s, ex + 6 * s, ex - 6 * s,
                                 ex - 16 * s, ex - 6 * s, ex + 6 * s};
            const float ys[6] = {100, 93, 93, 100, 106, 106};
            if (left) {
                for (int i = 0; i < 6; ++i) {
                    points[first + i][0] = xs[i];
                    points[first + i][1] = ys[i];
                }
            } else {  // inner corner first for the right eye
                const float xr[6] = {ex - 16, ex - 6, ex + 6, ex + 16, ex + 6, ex - 6};
                for (int i = 0; i < 6; ++i) {
                    points[first + i][0] = xr[i];
                    points[first + i][1] = ys[i];
                }
            }
        };
        eye(36, 66, true);
        eye(42, 134, false);
        // Points 48 to 51 form the mouth: left and right corners at y 160, then top and bottom in
        // the middle. They fit the painted lips ellipse centred at (100, 160) with half-widths 25
        // and 8.
        points[48][0] = 76;
        points[48][1] = 160;
        points[49][0] = 124;
        points[49][1] = 160;
        points[50][0] = 100;
        points[50][1] = 153;
        points[51][0] = 100;
        points[51][1] = 168;
    }

    static bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    }

    std::vector<uint8_t> Picture() const {
        std::vector<uint8_t> data;
        AppendLe32(data, kWidth);
        AppendLe32(data, kHeight);
        AppendLe32(data, 0);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float fx = x + 0.5f, fy = y + 0.5f;
                uint8_t b = 0, g = 0, r = 0, a = 0;
                // Later tests overwrite earlier ones, so brows paint over lips and eyes over both.
                // Pixels outside the head ellipse stay all zero.
                if (InEllipse(fx, fy, 100, 110, 78, 100)) {
                    b = 150, g = 180, r = 230, a = 255;  // skin
                    if (InEllipse(fx, fy, 100, 160, 25, 8)) {
                        b = 70, g = 60, r = 190;  // lips
                    }
                    if ((fy > 72 && fy < 80) && ((fx > 46 && fx < 86) || (fx > 114 && fx < 154))) {
                        b = 40, g = 50, r = 70;  // brows
                    }
                    if (InEllipse(fx, fy, 66, 100, 16, 7) || InEllipse(fx, fy, 134, 100, 16, 7)) {
                        // Openings keep the colour already painted but set alpha to 0, so whatever
                        // lies behind the picture shows through.
                        if (eyeOpenings) {
                            a = 0;
                        } else {  // a painted white with a dark iris
                            const bool iris = InEllipse(fx, fy, 66, 100, 5, 5) ||
                                              InEllipse(fx, fy, 134, 100, 5, 5);
                            b = g = r = iris ? 40 : 240;
                        }
                    }
                }
                // Pixels are stored as blue, green, red, alpha, after a 12-byte header holding
                // width, height and format 0.
                data.push_back(b);
                data.push_back(g);
                data.push_back(r);
                data.push_back(a);
            }
        }
        return data;
    }

    std::vector<uint8_t> ControlPoints() const {
        facemodel::ControlPointRecord record;
        record.SetVersion(facemodel::kControlPointVersion);
        for (int i = 0; i < 52; ++i) {
            record.SetPoint(i,
                            {facemodel::ToFixed(points[i][0]), facemodel::ToFixed(points[i][1])});
        }
        return {record.bytes.begin(), record.bytes.end()};
    }

    std::vector<uint8_t> Package() const {
        return PackageBytes("xm0", {{"for", 0, Picture()}, {"ctf", 0, ControlPoints()}});
    }
};

inline std::vector<uint8_t> ScriptPackage(uint32_t durationMs,
                                          const std::vector<EmotionScript::Track>& tracks) {
    // The script header entry comes first, then one trk entry per track, in the given order.
    std::vector<PackageEntry> entries = {{"scr", 0, EmotionScript::EncodeHeader(durationMs)}};
    for (const auto& track : tracks) {
        entries.push_back({"trk", 0, EmotionScript::EncodeTrack(track)});
    }
    return PackageBytes("xs0", entries);
}

}  // namespace zo::test
