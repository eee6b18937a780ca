// Writes the package fuzzers' seeds into the folder given: a face, an emotion
// script and a picture pack, each a few hundred bytes, written with the
// application's own package writer so that they always match what it reads,
// and a small face as the authoring program exports it, built as the package
// tests build theirs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/PackageFile.h"
#include "app/PackageTestSupport.h"
#include "picture/Picture.h"
#include "components/faceplayer/EmotionScript.h"

namespace {

// A small picture with a gradient (and a gradient alpha in format 0).
zo::Picture MakePicture(int32_t width, int32_t height, int32_t format) {
    // When Create fails, the picture is returned as it is, with no pixels filled.
    zo::Picture picture;
    if (!picture.Create(width, height, format)) {
        return picture;
    }
    // Each byte of a row gets x*16+y*8 cut to eight bits, alpha included in four-byte formats, so
    // values wrap: in the 8-pixel BGRA face, byte 31 of row 2 is 31*16+16=512, stored as 0.
    const int32_t bytes = picture.get()->bytesPerPixel;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (int32_t x = 0; x < width * bytes; ++x) {
            row[x] = static_cast<uint8_t>(x * 16 + y * 8);
        }
    }
    return picture;
}

// The entry's size counts the terminating NUL that c_str supplies, so "fuzz" is stored as 5 bytes.
bool WriteText(zo::PackageFile& package, const char* tag, const std::string& text) {
    return package.WriteEntry(zo::PackageEntryHeader::Make(tag, 0, uint32_t(text.size() + 1)),
                              text.c_str());
}

// Unlike WriteText, the bytes are stored as they are, with no terminator added.
bool WriteData(zo::PackageFile& package, const char* tag, const std::vector<uint8_t>& data) {
    return package.WriteEntry(zo::PackageEntryHeader::Make(tag, 0, uint32_t(data.size())),
                              data.data());
}

bool WriteFace(const std::string& path) {
    zo::PackageFile package;
    const zo::Picture thumbnail = MakePicture(4, 3, zo::kFormatBgr24);
    const zo::Picture face = MakePicture(8, 8, zo::kFormatBgra32);
    const zo::Picture background = MakePicture(8, 6, zo::kFormatBgr24);
    // Create must come first and Close last; the && chain stops at the first step that fails, so
    // later entries are never written and the function returns false.
    return package.Create(path, "xm0") && WriteText(package, "guid", "0123456789ABCDEF") &&
           WriteText(package, "usr", "fuzz") && WriteText(package, "Mdsc", "a seed face") &&
           package.WritePicture("thm", thumbnail.get(), 0, false, 0) &&
           package.WritePicture("img", face.get(), 1, true, 50) &&
           package.WritePicture("bkg", background.get(), 2, true, 50) && package.Close();
}

// The last key's time equals the 1000 passed to EncodeHeader below.
bool WriteScript(const std::string& path) {
    zo::EmotionScript::Track track;
    track.channel = 0;
    track.keys = {{0, 0.0f}, {500, 1.0f}, {1000, 0.25f}};
    zo::EmotionScript::Sound sound;
    sound.rate = 8000;
    // The samples include 32767 and -32768, the limits of a 16-bit signed value, as well as zero
    // and small values.
    sound.samples = {0, 1000, -1000, 32767, -32768, 0, 5, -5};
    zo::PackageFile package;
    const zo::Picture thumbnail = MakePicture(2, 2, zo::kFormatBgr24);
    // Entries go in this order: header, track, sound, thumbnail, id.
    return package.Create(path, "xs0") &&
           WriteData(package, "scr", zo::EmotionScript::EncodeHeader(1000)) &&
           WriteData(package, "trk", zo::EmotionScript::EncodeTrack(track)) &&
           WriteData(package, "snd", zo::EmotionScript::EncodeSound(sound)) &&
           package.WritePicture("thm", thumbnail.get(), 0, false, 0) &&
           WriteText(package, "guid", "FEDCBA9876543210") && package.Close();
}

bool WritePack(const std::string& path) {
    zo::PackageFile package;
    const zo::Picture thumbnail = MakePicture(3, 3, zo::kFormatBgra32);
    const zo::Picture picture = MakePicture(4, 4, zo::kFormatBgr24);
    return package.Create(path, "pak") &&
           package.WritePicture("thm", thumbnail.get(), 0, false, 0) &&
           package.WritePicture("pic", picture.get(), 3, true, 40) && package.Close();
}

// The builder's JPEG pictures use scratch as their working folder; main passes the output folder
// itself.
bool WriteExportedFace(const std::string& path, const std::string& scratch) {
    using namespace zo::facemodel;
    using zo::testing::ParameterBytes;
    zo::testing::PackageBuilder face("cm0");
    // Each JpegPicture, Text and Entry call returns the builder, so the whole face is described in
    // one chain before Save writes it.
    face.JpegPicture("thm", zo::testing::Pattern(12, 9, 1), 30, scratch)
        .JpegPicture("for", zo::testing::Pattern(8, 8, 0), 30, scratch, 1)
        .Text("usr", "fuzz")
        .JpegPicture("bak", zo::testing::Pattern(8, 8, 1), 30, scratch)
        .Entry("ctr", 0, zo::testing::ControlPointBytes(2, zo::testing::ExportedFacePoints()))
        .Entry("par", kHeadParameterKind,
               ParameterBytes(kHeadParameterSize, {-1, -1, -1, 4 << 16, 6 << 16, 30, 15}))
        .Entry("par", kEyeParameterKind,
               ParameterBytes(kEyeParameterSize, {2 << 16, 3 << 16, 1 << 16, 1 << 16}))
        .Entry("par", kMouthParameterKind,
               ParameterBytes(kMouthParameterSize, {4 << 16, 6 << 16, 1 << 16, 1 << 16}));
    // Save's result is not checked; success is judged only by the saved file being non-empty.
    face.Save(path);
    return std::filesystem::file_size(path) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output folder, is accepted; anything else prints the usage and
    // exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The folder is only joined to file names and never created, so it must already exist.
    const std::string folder = argv[1];
    // The || chain stops at the first seed that cannot be written; later seeds are not tried and
    // the exit status is 1.
    if (!WriteFace(folder + "/face.vxm") || !WriteScript(folder + "/script.vxs") ||
        !WritePack(folder + "/pictures.pak") ||
        !WriteExportedFace(folder + "/exported.vxm", folder)) {
        std::fprintf(stderr, "%s: cannot write the seed packages\n", argv[0]);
        return 1;
    }
    return 0;
}
