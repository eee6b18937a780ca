// Runs the readers over real-world BMP and GIF files made by others (the
// shared test corpus, when it is present beside the project).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "picture/codec/BmpReader.h"
#include "picture/codec/GifReader.h"
#include "picture/codec/MagickFile.h"

namespace zo::codec {
namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

fs::path Corpus() {
    return fs::path(ZO_SOURCE_DIR) / ".." / "shared" / "testdata";
}

std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == extension) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::unique_ptr<BmpPic> OpenBmp(const fs::path& path) {
    return BmpPic::Open(OpenByteSource(path.string()), path.filename().string());
}

std::unique_ptr<GifPic> OpenGif(const fs::path& path) {
    return GifPic::Open(OpenByteSource(path.string()), path.filename().string());
}

// Largest difference of red, green and blue (and of alpha, when `alpha`).
int Difference(const RgbaImage& a, const RgbaImage& b, bool alpha) {
    if (a.width != b.width || a.height != b.height) {
        return 1000;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        // A pixel that is transparent in both may have any colour.
        if (alpha && a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0) {
            continue;
        }
        for (std::size_t c = 0; c < (alpha ? 4u : 3u); ++c) {
            worst = std::max(worst, std::abs(a.rgba[i + c] - b.rgba[i + c]));
        }
    }
    return worst;
}

// Files our BMP reader refuses on purpose, with the reason: it reads
// uncompressed pixels only, and bit-field masks count as a compression.
const std::map<std::string, std::string> kRefusedBmp = {
    {"pal1huff.bmp", "Huffman compressed"},
    {"pal4rle.bmp", "run-length compressed"},
    {"pal4rlecut.bmp", "run-length compressed"},
    {"pal4rletrns.bmp", "run-length compressed"},
    {"pal8rle.bmp", "run-length compressed"},
    {"pal8rlecut.bmp", "run-length compressed"},
    {"pal8rletrns.bmp", "run-length compressed"},
    {"rgb24jpeg.bmp", "JPEG inside"},
    {"rgb24png.bmp", "PNG inside"},
    {"pal8os2v2-16.bmp", "a 16-byte header, neither the 12-byte core nor a 40-byte or larger one"},
    {"rgb16-565.bmp", "bit fields"},
    {"rgb16-565pal.bmp", "bit fields"},
    {"rgb16bfdef.bmp", "bit fields"},
    {"rgb32bf.bmp", "bit fields"},
    {"rgb32bfdef.bmp", "bit fields"},
    {"rgb16-231.bmp", "bit fields"},
    {"rgb16-3103.bmp", "bit fields"},
    {"rgb32-111110.bmp", "bit fields"},
    {"rgb32-7187.bmp", "bit fields"},
    {"rgb32-xbgr.bmp", "bit fields"},
    {"rgb32h52.bmp", "bit fields"},
    {"rgba16-1924.bmp", "bit fields"},
    {"rgba16-4444.bmp", "bit fields"},
    {"rgba16-5551.bmp", "bit fields"},
    {"rgba32-1010102.bmp", "bit fields"},
    {"rgba32-61754.bmp", "bit fields"},
    {"rgba32-81284.bmp", "bit fields"},
    {"rgba32.bmp", "bit fields"},
    {"rgba32abf.bmp", "bit fields"},
    {"rgba32h56.bmp", "bit fields"},
};

// Files ImageMagick does not decode as the picture they hold; they are checked
// against a file of the suite that holds the same picture, or (empty) only
// decoded.
const std::map<std::string, std::string> kBmpReference = {
    {"pal8os2v2.bmp", "g/pal8.bmp"},        // its 64-byte header is misread
    {"pal8os2v2-sz.bmp", "g/pal8.bmp"},     // likewise
    {"pal8oversizepal.bmp", "g/pal8.bmp"},  // a palette of 300 entries is refused
    {"pal2.bmp", ""},                       // 2 bits per pixel are refused
    {"pal2color.bmp", ""},
};

TEST(CorpusTest, WellFormedAndQuestionableBmpFilesMatchImageMagickOrAreRefusedOnPurpose) {
    std::vector<fs::path> files = FilesIn(Corpus() / "bmp" / "g", ".bmp");
    const auto questionable = FilesIn(Corpus() / "bmp" / "q", ".bmp");
    files.insert(files.end(), questionable.begin(), questionable.end());
    if (files.empty()) {
        GTEST_SKIP() << "no BMP corpus at " << Corpus();
    }
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(path.string());
        CaptureStderr();
        auto pic = OpenBmp(path);
        const std::string message = GetCapturedStderr();
        const auto refused = kRefusedBmp.find(name);
        if (refused != kRefusedBmp.end()) {
            EXPECT_EQ(pic, nullptr) << "expected to be refused: " << refused->second;
            EXPECT_FALSE(message.empty());
            continue;
        }
        ASSERT_NE(pic, nullptr) << message;
        RgbaImage ours;
        ASSERT_TRUE(ReadPic(*pic, &ours));
        fs::path reference = path;
        if (const auto r = kBmpReference.find(name); r != kBmpReference.end()) {
            if (r->second.empty()) {
                continue;
            }
            reference = Corpus() / "bmp" / r->second;
        }
        std::vector<RgbaImage> theirs;
        ASSERT_TRUE(MagickRead(reference.string(), &theirs));
        EXPECT_EQ(Difference(ours, theirs[0], false), 0);
    }
}

// Bad files must fail cleanly or decode to a picture whose every row can be
// read; the sanitizers of the test build catch any stray access.
TEST(CorpusTest, BadBmpFilesFailCleanly) {
    std::vector<fs::path> files = FilesIn(Corpus() / "bmp" / "b", ".bmp");
    const auto outside = FilesIn(Corpus() / "bmp" / "x", ".bmp");
    files.insert(files.end(), outside.begin(), outside.end());
    if (files.empty()) {
        GTEST_SKIP() << "no BMP corpus at " << Corpus();
    }
    int refused = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        CaptureStderr();
        auto pic = OpenBmp(path);
        const std::string message = GetCapturedStderr();
        if (pic == nullptr) {
            EXPECT_FALSE(message.empty());
            ++refused;
            continue;
        }
        RgbaImage ours;
        EXPECT_TRUE(ReadPic(*pic, &ours));
    }
    EXPECT_GT(refused, static_cast<int>(files.size()) / 2);
}

std::map<std::string, std::map<std::string, std::string>> ReadConf(const fs::path& path) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::ifstream in(path);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const std::size_t eq = line.find(" = ");
        if (eq != std::string::npos) {
            sections[section][line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    return sections;
}

bool ReadRaw(const fs::path& path, int width, int height, RgbaImage* image) {
    std::ifstream in(path, std::ios::binary);
    image->width = width;
    image->height = height;
    image->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    in.read(reinterpret_cast<char*>(image->rgba.data()),
            static_cast<std::streamsize>(image->rgba.size()));
    return in.gcount() == static_cast<std::streamsize>(image->rgba.size());
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

// Each test of the GIF suite names the frames a decoder must produce, with
// their delays and pixels.
TEST(CorpusTest, GifSuiteFramesMatchTheirExpectedPixels) {
    const fs::path suite = Corpus() / "gif" / "suite";
    const auto confs = FilesIn(suite, ".conf");
    if (confs.empty()) {
        GTEST_SKIP() << "no GIF suite at " << suite;
    }
    for (const fs::path& conf : confs) {
        SCOPED_TRACE(conf.string());
        auto sections = ReadConf(conf);
        auto& config = sections["config"];
        const std::vector<std::string> frames = Split(config["frames"]);
        CaptureStderr();
        // "force-animation" marks files written without delays that readers
        // still step through image by image.
        auto pic = GifPic::Open(OpenByteSource((suite / config["input"]).string()), config["input"],
                                config["force-animation"] == "yes" ? GifFrameMode::kEveryImage
                                                                   : GifFrameMode::kByDelay);
        const std::string message = GetCapturedStderr();
        if (conf.stem() == "plain-text") {
            // The suite wants no frame from a file with a plain-text block;
            // we skip the text (it is not drawn) and show the image after it.
            EXPECT_NE(pic, nullptr);
            continue;
        }
        if (frames.empty()) {
            EXPECT_EQ(pic, nullptr);
            continue;
        }
        ASSERT_NE(pic, nullptr) << message;
        const int width = std::stoi(config["width"]);
        const int height = std::stoi(config["height"]);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(frames[i]);
            if (i > 0) {
                ASSERT_TRUE(pic->NextFrame());
            }
            auto& frame = sections[frames[i]];
            RgbaImage expected;
            if (frame.count("pixels")) {
                ASSERT_TRUE(ReadRaw(suite / frame["pixels"], width, height, &expected));
            } else {
                std::vector<RgbaImage> decoded;
                ASSERT_TRUE(MagickRead((suite / frame["image"]).string(), &decoded));
                expected = decoded[0];
            }
            RgbaImage ours;
            ASSERT_TRUE(ReadPic(*pic, &ours));
            EXPECT_EQ(Difference(ours, expected, true), 0);
            EXPECT_EQ(pic->frame().delay, frame.count("delay") ? std::stoi(frame["delay"]) : 0);
        }
        EXPECT_FALSE(pic->NextFrame()) << "more frames than expected";
    }
}

// Animations with their frames as drawn by a browser.
TEST(CorpusTest, GifAnimationsMatchTheirReferenceFrames) {
    const fs::path folder = Corpus() / "gif" / "animation";
    const auto files = FilesIn(folder, ".gif");
    if (files.empty()) {
        GTEST_SKIP() << "no GIF animations at " << folder;
    }
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        auto pic = OpenGif(path);
        ASSERT_NE(pic, nullptr);
        for (int frame = 0;; ++frame) {
            const fs::path expected =
                folder / "frames" / (path.stem().string() + "-" + std::to_string(frame) + ".png");
            if (!fs::exists(expected)) {
                EXPECT_FALSE(pic->NextFrame()) << "more frames than references";
                break;
            }
            if (frame > 0) {
                ASSERT_TRUE(pic->NextFrame()) << frame;
            }
            std::vector<RgbaImage> theirs;
            ASSERT_TRUE(MagickRead(expected.string(), &theirs));
            RgbaImage ours;
            ASSERT_TRUE(ReadPic(*pic, &ours));
            EXPECT_EQ(Difference(ours, theirs[0], true), 0) << "frame " << frame;
        }
    }
}

// Classic pictures, frame by frame as ImageMagick draws them (it shows every
// image as a frame of its own).
TEST(CorpusTest, GifSamplesMatchImageMagick) {
    const auto files = FilesIn(Corpus() / "gif" / "samples", ".gif");
    if (files.empty()) {
        GTEST_SKIP() << "no GIF samples";
    }
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        auto pic = GifPic::Open(OpenByteSource(path.string()), path.filename().string(),
                                GifFrameMode::kEveryImage);
        ASSERT_NE(pic, nullptr);
        std::vector<RgbaImage> theirs;
        ASSERT_TRUE(MagickRead(path.string(), &theirs));
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(pic->NextFrame()) << i;
            }
            RgbaImage ours;
            ASSERT_TRUE(ReadPic(*pic, &ours));
            EXPECT_EQ(Difference(ours, theirs[i], true), 0) << "frame " << i;
        }
        EXPECT_FALSE(pic->NextFrame());
    }
}

// Files that broke other decoders: each either fails to open with a message
// or gives frames whose every row can be read.
TEST(CorpusTest, MalformedGifsFailCleanlyOrKeepWhatDecoded) {
    const auto files = FilesIn(Corpus() / "gif" / "malformed", ".gif");
    if (files.empty()) {
        GTEST_SKIP() << "no malformed GIFs";
    }
    int damaged = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        CaptureStderr();
        auto pic = OpenGif(path);
        const std::string message = GetCapturedStderr();
        if (pic == nullptr) {
            EXPECT_FALSE(message.empty());
            ++damaged;
            continue;
        }
        int frames = 0;
        do {
            RgbaImage ours;
            ASSERT_TRUE(ReadPic(*pic, &ours));
            ++frames;
        } while (pic->NextFrame() && frames < 1000);
        damaged += pic->damaged() ? 1 : 0;
    }
    EXPECT_GE(damaged, static_cast<int>(files.size()) / 2);
}

}  // namespace
}  // namespace zo::codec
