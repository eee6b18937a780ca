// Images: picture files, linked and embedded images, the image cache,
// animated images, and the material records that refer to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "engine/Stream.h"
#include "picture/PictureRoutines.h"
#include "tests/scene_Helpers.h"

namespace zo {
namespace {

namespace fs = std::filesystem;
using namespace scene_test;

// Reads the whole file as text; a file that cannot be opened gives an empty string, so a missing
// report compares unequal to any expected text.
std::string FileText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Writes a model whose mesh's material links the picture file `stored`.
void WriteLinkedModel(const fs::path& file, const std::string& stored) {
    // The image carries only a link file name and no pixels, so the written stream records the
    // name for the reader to resolve later.
    CountedRef<CImage> link = new CImage;
    link->SetLinkFileName(stored);
    CountedRef<CNode> root = new CNode;
    auto* mesh = new CTriMesh;
    mesh->SetMaterial(DiffuseMaterial(link).Get());
    root->AttachChild(mesh);
    StreamResult result = WriteObjectStreamFile(file.string(), *root, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
}

// Runs each of the two pixel formats through each of the two file types, four round trips in all,
// then checks GIF and a failed read separately.
TEST(ScenePictureFiles, WriteAndReadBackExactlyInLosslessFormats) {
    fs::path folder = FreshFolder("scene_picture_files");
    for (int32_t format : {kFormatBgr24, kFormatBgra32}) {
        for (const char* name : {"p.bmp", "p.png"}) {
            SCOPED_TRACE(std::string(name) + " format " + std::to_string(format));
            CountedRef<CImage> image = PatternImage(5, 3, format);
            std::string path = (folder / name).string();
            ASSERT_TRUE(image->WritePictureFile(path, 100));
            CountedRef<CImage> read = new CImage;
            ASSERT_TRUE(read->ReadPictureFile(path));
            // Files always read as blue, green, red, alpha.
            CountedRef<CImage> expected = PatternImage(5, 3, kFormatBgra32);
            // A 24-bit source is converted in place to blue, green, red, alpha and becomes the
            // expected picture, so the comparison matches the 32-bit layout every file reads back
            // as.
            if (format == kFormatBgr24) {
                ASSERT_TRUE(pictureConvert(&image->Picture(), kFormatBgra32, nullptr));
                expected = image;
            }
            EXPECT_TRUE(SamePixels(read->Picture(), expected->Picture()));
        }
    }
    // Only the width is checked for the GIF, not its pixels; the upper-case name shows the
    // extension is still recognised.
    CountedRef<CImage> gif = PatternImage(4, 4, kFormatBgr24);
    EXPECT_TRUE(gif->WritePictureFile((folder / "P.GIF").string(), 100));
    CountedRef<CImage> read = new CImage;
    EXPECT_TRUE(read->ReadPictureFile((folder / "P.GIF").string()));
    EXPECT_EQ(read->Picture().width, 4);
    // A missing file returns false; the next check expects any pixels left in `read` to still be
    // the 4-wide GIF.
    EXPECT_FALSE(read->ReadPictureFile((folder / "missing.bmp").string()));
    EXPECT_FALSE(read->HasPixels() && read->Picture().width != 4);  // unchanged by the failure
}

// The three written files differ in width (3, 7 and 5), so the width read back tells which file a
// stored name reached.
TEST(SceneLinkedImages, StoredNamesAreFoundInTheStreamsFolder) {
    fs::path folder = FreshFolder("scene_linked_names");
    fs::path elsewhere = FreshFolder("scene_linked_elsewhere");
    CountedRef<CImage> skin = PatternImage(3, 2, kFormatBgra32);
    ASSERT_TRUE(skin->WritePictureFile((folder / "skin.bmp").string(), 100));
    ASSERT_TRUE(PatternImage(7, 7, kFormatBgra32)
                    ->WritePictureFile((elsewhere / "other.bmp").string(), 100));
    ASSERT_TRUE(
        PatternImage(5, 5, kFormatBgra32)->WritePictureFile((folder / "other.bmp").string(), 100));
    // Mixes a climbing `..` step with backslash separators, so the two reader settings resolve it
    // differently.
    const std::string climbing = "maps\\..\\scene_linked_elsewhere\\other.bmp";
    struct Case {
        std::string stored;
        LinkedFiles linked;
        fs::path expected;
        int32_t width;
    };
    // Under InFolder every stored name, whatever its folder part, ends up as its file name inside
    // the stream's folder; under Anywhere the climbing name is kept relative to that folder with
    // `..` left in, e.g. folder/../scene_linked_elsewhere/other.bmp, whose width 7 shows it
    // reached the other folder.
    const Case cases[] = {
        {".\\skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp", 3},
        {"skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp", 3},
        {"./skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp", 3},
        {"maps\\skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp",
         3},  // after the first separator
        {"C:\\Models\\Old\\skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp", 3},
        {"\\\\server\\share\\skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp", 3},
        {"/vanished/models/skin.bmp", LinkedFiles::InFolder, folder / "skin.bmp", 3},
        // A stream from anywhere reaches nothing outside its folder...
        {(elsewhere / "other.bmp").string(), LinkedFiles::InFolder, folder / "other.bmp", 5},
        {climbing, LinkedFiles::InFolder, folder / "other.bmp", 5},
        // ...unless its reader allows more.
        {(elsewhere / "other.bmp").string(), LinkedFiles::Anywhere, elsewhere / "other.bmp", 7},
        {climbing, LinkedFiles::Anywhere, folder / ".." / "scene_linked_elsewhere" / "other.bmp",
         7},
    };
    // The same model file is rewritten for each case, so each read sees only that case's stored
    // name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        fs::path model = folder / "model.plx";
        WriteLinkedModel(model, c.stored);
        ObjectStreamContents contents;
        ASSERT_TRUE(ReadObjectStreamFile(model.string(), contents, c.linked).ok);
        CImage* image = DiffuseImage(*contents.root);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->LinkFileName().has_value());
        // fs::path equality compares component by component without normalising, so the expected
        // path must keep any `..` exactly as the reader produced it.
        EXPECT_EQ(fs::path(*image->LinkFileName()), c.expected);
        EXPECT_EQ(image->Picture().width, c.width);
    }
    // The failure report is written only when a linked picture cannot be loaded; every case here
    // found its file.
    EXPECT_FALSE(fs::exists(folder / "ImageLoadFailed.txt"));
}

// The stored folder part is dropped; only gone.jpg is looked for beside the model, and the read
// itself still succeeds.
TEST(SceneLinkedImages, AMissingFileLeavesAnEmptyImageAndAReport) {
    fs::path folder = FreshFolder("scene_linked_missing");
    WriteLinkedModel(folder / "model.plx", "D:\\faces\\gone.jpg");
    ObjectStreamContents contents;
    ASSERT_TRUE(ReadObjectStreamFile((folder / "model.plx").string(), contents).ok);
    CImage* image = DiffuseImage(*contents.root);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->HasPixels());
    // The report holds exactly two lines: an empty LinkFileName and the local path that was tried.
    EXPECT_EQ(FileText(folder / "ImageLoadFailed.txt"),
              "LinkFileName = \nLocalLinkFileName = " + (folder / "gone.jpg").string() + "\n");
}

// The two stored names differ in spelling but resolve to the same file in the folder, which is the
// key the cache is searched by.
TEST(SceneLinkedImages, TwoModelsLinkingOneFileShareOneCachedImage) {
    fs::path folder = FreshFolder("scene_linked_shared");
    ASSERT_TRUE(
        PatternImage(2, 2, kFormatBgra32)->WritePictureFile((folder / "skin.bmp").string(), 100));
    WriteLinkedModel(folder / "a.plx", "skin.bmp");
    WriteLinkedModel(folder / "b.plx", ".\\skin.bmp");
    std::string path = (folder / "skin.bmp").string();
    {
        ObjectStreamContents a, b;
        ASSERT_TRUE(ReadObjectStreamFile((folder / "a.plx").string(), a).ok);
        ASSERT_TRUE(ReadObjectStreamFile((folder / "b.plx").string(), b).ok);
        ASSERT_NE(DiffuseImage(*a.root), nullptr);
        // Both models' materials point at one CImage object rather than two loaded copies.
        EXPECT_EQ(DiffuseImage(*a.root), DiffuseImage(*b.root));
        EXPECT_EQ(CImage::FindCached(path), DiffuseImage(*a.root));
        // A count of 2 means one reference from each model's material; the cache lookup adds none
        // of its own.
        EXPECT_EQ(DiffuseImage(*a.root)->ReferenceCount(), 2u);
    }
    // The image left the cache with its last owner.
    EXPECT_EQ(CImage::FindCached(path), nullptr);
}

// Writing the same image twice must give identical bytes, so the embedded compressed picture
// carries nothing that changes between writes.
TEST(SceneEmbeddedImages, SavingTwiceGivesIdenticalRecordsAndTheyReadBack) {
    CountedRef<CImage> image = PatternImage(16, 8, kFormatBgr24);
    image->SetName("face");
    std::vector<uint8_t> first = Write(*image);
    std::vector<uint8_t> second = Write(*image);
    EXPECT_EQ(first, second);
    ObjectStreamContents contents = Read(first);
    auto* read = static_cast<CImage*>(contents.root.Get());
    ASSERT_TRUE(read->HasPixels());
    // A 24-bit picture is stored compressed unless told otherwise, and the flag survives the read.
    EXPECT_TRUE(read->StoreCompressed());
    ASSERT_EQ(read->Picture().width, 16);
    ASSERT_EQ(read->Picture().height, 8);
    // JPEG at quality 100 is close, not exact.
    ImageContext expected = image->Picture();
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(read->Picture().pixels[y * read->Picture().stride + x * 4 + c],
                            expected.pixels[y * expected.stride + x * 3 + c], 24);
            }
        }
    }
}

TEST(SceneEmbeddedImages, EmbeddedBytesReachOnlyTheJpegDecoder) {
    // A stream whose embedded "JPEG" holds a PNG: read as JPEG, it fails, and
    // the image stays empty instead of reaching whatever decoder the bytes name.
    fs::path folder = FreshFolder("scene_embedded_not_jpeg");
    ASSERT_TRUE(
        PatternImage(4, 4, kFormatBgra32)->WritePictureFile((folder / "p.png").string(), 100));
    // The PNG's bytes are taken from a real file so that a decoder chosen by file contents would
    // accept them.
    std::ifstream in(folder / "p.png", std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    CountedRef<CImage> image = PatternImage(4, 4, kFormatBgr24);
    std::vector<uint8_t> bytes = Write(*image);
    // The compressed picture is located by searching the written bytes for the sequence the code
    // calls jpegStart.
    const uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF};
    auto jpeg = std::search(bytes.begin(), bytes.end(), std::begin(jpegStart), std::end(jpegStart));
    ASSERT_NE(jpeg, bytes.end());
    uint32_t count = 0;
    // The 4 bytes before the picture hold its byte count, read in host byte order.
    std::memcpy(&count, &*(jpeg - 4), 4);
    // The count equals the bytes from the picture to the end only when the picture is the record's
    // last field, which makes it safe to cut and replace.
    ASSERT_EQ(static_cast<size_t>(bytes.end() - jpeg), count) << "the picture is the last field";
    // Drops the count and the picture, then appends the PNG's size and bytes in the same layout,
    // so the record is still well formed.
    bytes.erase(jpeg - 4, bytes.end());
    const auto size = static_cast<uint32_t>(png.size());
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&size),
                 reinterpret_cast<const uint8_t*>(&size) + 4);
    bytes.insert(bytes.end(), png.begin(), png.end());
    ObjectStreamContents contents = Read(bytes);
    ASSERT_TRUE(contents.root);
    // The stream still reads and yields an image; only its pixels are missing.
    EXPECT_FALSE(static_cast<CImage*>(contents.root.Get())->HasPixels());
}

// Covers two raw formats and a 16-bit format requested compressed; all three must come back with
// identical pixels.
TEST(SceneEmbeddedImages, RawPixelsRoundTripExactlyAndUncompressiblePicturesAreKept) {
    struct Case {
        const char* what;
        int32_t format;
        bool compressed;
    };
    const Case cases[] = {
        {"raw 24-bit", kFormatBgr24, false},
        {"raw 32-bit", kFormatBgra32, false},
        // No file type takes 5-6-5 pixels: they are stored raw, not dropped.
        {"compressed 16-bit", kFormatRgb565, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedRef<CImage> image = PatternImage(5, 3, c.format);
        // For 5-6-5 pixels compression is asked for but cannot happen, so the record must fall
        // back to raw pixels rather than lose them.
        image->SetStoreCompressed(c.compressed);
        // A non-default resolution checks that picture settings beyond the pixels are stored too.
        image->Picture().dpiX = 72;
        std::vector<uint8_t> bytes = Write(*image);
        // A second write must give the same bytes.
        EXPECT_EQ(Write(*image), bytes);
        ObjectStreamContents contents = Read(bytes);
        auto* read = static_cast<CImage*>(contents.root.Get());
        EXPECT_TRUE(SamePixels(read->Picture(), image->Picture()));
        EXPECT_EQ(read->Picture().dpiX, 72);
        EXPECT_EQ(read->Picture().alignRows, image->Picture().alignRows);
    }
    // An image without pixels stores none, whichever way.
    CountedRef<CImage> empty = new CImage;
    // An image without pixels reads back without pixels whether or not compression was requested.
    ObjectStreamContents contents = Read(Write(*empty));
    EXPECT_FALSE(static_cast<CImage*>(contents.root.Get())->HasPixels());
}

TEST(SceneMaterials, DiffuseOnlyStandardMaterialWritesTwelveLinksWithOnlyIndexOneSet) {
    CountedRef<CImage> image = new CImage;
    // DiffuseMaterial fills only the diffuse slot with the image; every other texture slot stays
    // empty.
    CountedRef<CStandardMaterial> material = DiffuseMaterial(image);
    material->SetDiffuse({0.25f, 0.5f, 0.75f});
    material->SetShininess(12);
    std::vector<uint8_t> bytes = Write(*material);
    // The material is the first record; its last 48 bytes are the slot links,
    // after the slot count.
    const size_t header = 4 + 21 + 8 + 4 + 4 + 4;
    // RecordSize gives the material record's length, so `end` is one past its last byte.
    const size_t end = header + material->RecordSize();
    ASSERT_LE(end, bytes.size());
    auto u32 = [&](size_t at) {
        uint32_t value;
        std::memcpy(&value, &bytes[at], 4);
        return value;
    };
    // The slot count sits 4 bytes before the 48 bytes of links: 12 slots of 4 bytes each.
    EXPECT_EQ(u32(end - 52), 12u);
    for (int slot = 0; slot < 12; ++slot) {
        uint32_t link = u32(end - 48 + 4 * static_cast<size_t>(slot));
        if (slot == TT_Diffuse) {
            // A set slot holds the stream's link id for the texture object; an empty slot holds 0.
            EXPECT_EQ(link, CStream::LinkIdOf(material->Texture(TT_Diffuse)));
        } else {
            EXPECT_EQ(link, 0u) << TextureTypeName(slot);
        }
    }
    ObjectStreamContents contents = Read(bytes);
    auto* read = static_cast<CStandardMaterial*>(contents.root.Get());
    EXPECT_EQ(read->Diffuse(), material->Diffuse());
    // The shininess was set from an integer and comes back as the float 12.
    EXPECT_EQ(read->Shininess(), 12.0f);
    ASSERT_NE(DiffuseImage(*read), nullptr);
    // Exactly one slot, the diffuse one, holds a texture after the read.
    for (int slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(read->Texture(static_cast<size_t>(slot)) != nullptr, slot == TT_Diffuse);
    }
}

TEST(SceneMaterials, BlendAndMultiMaterialsKeepTheirLinksAndShareImagesInCopies) {
    CountedRef<CImage> image = new CImage;
    CountedRef<CBlendMaterial> blend = new CBlendMaterial;
    blend->SetBlend(0.3f);
    // Each call makes a separate material, but both point at the same image.
    blend->SetBlendedMaterial(0, DiffuseMaterial(image).Get());
    blend->SetBlendedMaterial(1, DiffuseMaterial(image).Get());
    auto* mask = new CTextureMap;
    mask->SetUVWChannel(2);
    blend->SetMask(mask);
    CountedRef<CMultiMaterial> multi = new CMultiMaterial;
    // Index 0 and 2 refer to one blend material and index 1 is empty, to check that shared
    // references and empty entries survive the stream.
    multi->SetSubMaterials({blend.Get(), nullptr, blend.Get()});
    ObjectStreamContents contents = Read(Write(*multi));
    auto* read = static_cast<CMultiMaterial*>(contents.root.Get());
    ASSERT_EQ(read->SubMaterials().size(), 3u);
    EXPECT_EQ(read->SubMaterials()[1], nullptr);
    // The stream keeps the blend shared: both entries point at one read object, not two copies.
    EXPECT_EQ(read->SubMaterials()[0].Get(), read->SubMaterials()[2].Get());
    auto* readBlend = static_cast<CBlendMaterial*>(read->SubMaterials()[0].Get());
    EXPECT_EQ(readBlend->Blend(), 0.3f);
    EXPECT_EQ(static_cast<CTextureMap*>(readBlend->Mask().Get())->UVWChannel(), 2);
    // The two blended materials were separate objects that shared one image, and after reading
    // they still share one.
    EXPECT_EQ(DiffuseImage(*readBlend->BlendedMaterial(0)),
              DiffuseImage(*readBlend->BlendedMaterial(1)));
    // A deep copy copies both materials but the image once.
    CountedRef<CObject> copy = DeepCopy(*blend);
    auto* copied = static_cast<CBlendMaterial*>(copy.Get());
    EXPECT_NE(copied->BlendedMaterial(0).Get(), copied->BlendedMaterial(1).Get());
    CImage* copiedImage = DiffuseImage(*copied->BlendedMaterial(0));
    EXPECT_NE(copiedImage, image.Get());
    EXPECT_EQ(copiedImage, DiffuseImage(*copied->BlendedMaterial(1)));
}

TEST(SceneAnimatedImages, LinkedGifGivesItsFramesAndEmbeddedFramesRoundTrip) {
    // The corpus sits outside the project, beside its source folder; when it is absent the test is
    // skipped rather than failed.
    fs::path suite = fs::path(ZO_SOURCE_DIR) / ".." / "shared" / "testdata" / "gif" / "suite";
    if (!fs::exists(suite / "animation.gif")) {
        GTEST_SKIP() << "the real-world GIF corpus is not beside the project";
    }
    CountedRef<CAnmImage> animation = new CAnmImage;
    ASSERT_TRUE(animation->LoadFrames((suite / "animation.gif").string()));
    ASSERT_EQ(animation->Frames().size(), 4u);
    std::ifstream file(suite / "animation.1.rgba", std::ios::binary);
    // The reference frame holds 16 bytes: 2 by 2 pixels of 4 bytes in red, green, blue, alpha
    // order.
    std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(rgba.size(), 16u);
    const ImageContext& frame = animation->Frames()[1].m_spkImage->Picture();
    EXPECT_EQ(animation->Frames()[1].m_iDelay, 50);
    for (int i = 0; i < 4; ++i) {
        // Pixel i lies at row i / 2 and column i % 2, e.g. i = 3 is at stride + 4; the frame's
        // blue, green, red, alpha bytes are reordered to red, green, blue, alpha for the
        // comparison.
        const uint8_t* p = frame.pixels + (i / 2) * frame.stride + (i % 2) * 4;
        EXPECT_EQ((std::vector<uint8_t>{p[2], p[1], p[0], p[3]}),
                  (std::vector<uint8_t>(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4)));
    }
    // Without a link file name the frames are stored with their images.
    std::vector<CAnmImage::Frame> frames = animation->Frames();
    // Changing a copy of the frames and setting them back checks that an edited frame offset is
    // stored, not only what the file gave.
    frames[2].m_iLeft = 3;
    animation->SetFrames(std::move(frames));
    ObjectStreamContents contents = Read(Write(*animation));
    auto* read = static_cast<CAnmImage*>(contents.root.Get());
    ASSERT_EQ(read->Frames().size(), 4u);
    EXPECT_EQ(read->Frames()[2].m_iLeft, 3);
    EXPECT_EQ(read->Frames()[3].m_iDelay, 50);
    ASSERT_NE(read->Frames()[1].m_spkImage, nullptr);
    // The frame's image came back with the picture's 2-pixel width.
    EXPECT_EQ(read->Frames()[1].m_spkImage->Picture().width, 2);
}

}  // namespace
}  // namespace zo
