// faceplayer-render: draws a face the way the face player control animates
// it, on a fixed clock, into PNG pictures, for people who make faces and
// scripts and for checking them.
//
//   faceplayer-render FACE.vxm [--script S.vxs] [--visemes "ID@START-END,..."]
//                     [--look X,Y] [--pose YAW,PITCH,ROLL] [--frames N] [--step MS]
//                     [--idle] [--zoom Z] [--out DIR]
//       writes DIR/frame-0000.png ... one picture every STEP ms (default 40)
//       from the moment the script starts. Look-at (-64..64 each) and head
//       pose (32 units a degree) are settled before the first picture; mouth
//       keys count from the first picture. --idle adds blinks and sway.
//       --scene FILE also writes the face's scene as the last picture posed
//       it, an object stream for pellux-tool (dump, export-html).
//   faceplayer-render --sheet FACE.vxm [--scripts DIR] [--out DIR]
//       writes DIR/<face>-sheet.png: at rest, speaking, looking and turning
//       aside, and emotion scripts at their strongest.
//   faceplayer-render --mouth-sheet FACE.vxm [--out DIR]
//       writes DIR/<face>-mouths.png: the 15 mouth shapes in the order of
//       their numbers (0 rest, 1 p/b/m, ... 14 u/w), five to a row.
//   faceplayer-render --script-sheet FACE.vxm [--scripts DIR] [--out DIR]
//       writes DIR/<face>-scripts.png: every "_skype_NN.vxs" script of DIR at
//       its strongest, five to a row.
//
// The scripts folder defaults to "vxs" beside the face's folder's parent (the
// program folder's own layout). Exit status 0 on success, 1 when a file cannot
// be read or written, 2 for a wrong command line. --zoom 2 to 4 enlarges
// every picture written, pixel by pixel, for a closer look.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "components/faceplayer/MouthShapes.h"
#include "picture/PictureRoutines.h"
#include "picture/codec/MagickFile.h"
#include "tools/faceplayer-render/FaceScene.h"

namespace fs = std::filesystem;
using namespace zo;

namespace {

// Size of every rendered picture and sheet tile, matching what FaceScene::Render creates.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Every scene is advanced to this time before anything is drawn; mouth keys and scripts start
// here, so it is time 0 of the output.
constexpr int64_t kSettleMs = 2000;  // eyes and head reach their targets well within this

// One --visemes item: a mouth shape and its start and end in milliseconds from the first picture.
// ParseVisemes keeps end at or after start, and the key's length is end minus start.
struct MouthKey {
    int shape = 0;
    int32_t start = 0;
    int32_t end = 0;
};

// The mode stays "frames" unless a sheet flag names another. look and pose stay empty when not
// given, so the scene's own defaults are left alone.
struct Options {
    std::string mode = "frames";
    std::string face;
    std::string script;
    std::string scripts;
    std::vector<MouthKey> visemes;
    std::optional<std::pair<int, int>> look;
    std::optional<std::array<int, 3>> pose;
    int frames = 1;
    int step = 40;
    bool idle = false;
    int zoom = 1;
    std::string out = ".";
    std::string scene;
};

// Prints the reason and the usage; 2 is the exit status for a wrong command line.
int Usage(const std::string& why) {
    std::fprintf(
        stderr,
        "faceplayer-render: %s\n"
        "usage: faceplayer-render FACE.vxm [--script S.vxs] [--visemes ID@START-END,...]\n"
        "         [--look X,Y] [--pose YAW,PITCH,ROLL] [--frames N] [--step MS] [--idle]"
        " [--zoom Z] [--out DIR] [--scene FILE]\n"
        "       faceplayer-render --sheet|--script-sheet|--mouth-sheet FACE.vxm [--scripts DIR] "
        "[--out DIR]\n",
        why.c_str());
    return 2;
}

// Appends each separated part as a whole decimal number from -32768 to 1000000. An empty or partly
// numeric part such as in "3,,4" or "3x" refuses all. Empty text yields no values and a trailing
// separator adds none, so callers check the count.
bool ParseInts(const std::string& text, char separator, std::vector<int>* out) {
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) {
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0' || value < -32768 || value > 1'000'000) {
            return false;
        }
        out->push_back(static_cast<int>(value));
    }
    return true;
}

// The trailing %c makes sscanf return 3 only when nothing follows the end time: "3@0-200" gives
// shape 3 from 0 to 200 ms, "3@0-200x" is refused. Keys append, so repeated --visemes options add
// up; text with no items fails.
bool ParseVisemes(const std::string& text, std::vector<MouthKey>* keys) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        int shape = 0, start = 0, end = 0;
        char tail = 0;
        if (std::sscanf(item.c_str(), "%d@%d-%d%c", &shape, &start, &end, &tail) != 3 ||
            shape < 0 || shape >= kMouthShapeCount || start < 0 || end < start) {
            return false;
        }
        keys->push_back({shape, start, end});
    }
    return !keys->empty();
}

std::optional<Options> Parse(int argc, char** argv, std::string* why) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value, moving i past it so the outer loop does
        // not read it as an option.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                *why = arg + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "--sheet" || arg == "--script-sheet" || arg == "--mouth-sheet") {
            // Drops the leading dashes, so "--mouth-sheet" becomes "mouth-sheet"; with several
            // sheet flags the last wins.
            o.mode = arg.substr(2);
        } else if (arg == "--idle") {
            o.idle = true;
        } else if (arg == "--script" || arg == "--scripts" || arg == "--out" || arg == "--scene" ||
                   arg == "--visemes" || arg == "--look" || arg == "--pose" || arg == "--frames" ||
                   arg == "--step" || arg == "--zoom") {
            if (!(v = value())) {
                return std::nullopt;
            }
            std::vector<int> n;
            if (arg == "--script") {
                o.script = *v;
            } else if (arg == "--scripts") {
                o.scripts = *v;
            } else if (arg == "--out") {
                o.out = *v;
            } else if (arg == "--scene") {
                o.scene = *v;
            } else if (arg == "--visemes") {
                if (!ParseVisemes(*v, &o.visemes)) {
                    *why = "--visemes wants ID@START-END,... with ids 0 to 14";
                    return std::nullopt;
                }
            } else if (arg == "--look") {
                if (!ParseInts(*v, ',', &n) || n.size() != 2) {
                    *why = "--look wants X,Y";
                    return std::nullopt;
                }
                o.look = {{n[0], n[1]}};
            } else if (arg == "--pose") {
                if (!ParseInts(*v, ',', &n) || n.size() != 3) {
                    *why = "--pose wants YAW,PITCH,ROLL";
                    return std::nullopt;
                }
                o.pose = {{n[0], n[1], n[2]}};
            } else if (!ParseInts(*v, ',', &n) || n.size() != 1 || n[0] < 1 ||
                       n[0] > (arg == "--frames" ? 10'000
                               : arg == "--zoom" ? 4
                                                 : 60'000)) {
                *why = arg + " wants a positive number";
                return std::nullopt;
            } else {
                (arg == "--frames" ? o.frames : arg == "--zoom" ? o.zoom : o.step) = n[0];
            }
        } else if (!arg.empty() && arg[0] == '-') {
            *why = "unknown option " + arg;
            return std::nullopt;
        } else if (o.face.empty()) {
            o.face = arg;
        } else {
            *why = "more than one face given";
            return std::nullopt;
        }
    }
    if (o.face.empty()) {
        *why = "no face given";
        return std::nullopt;
    }
    if (o.scripts.empty()) {
        // Two levels up from the face file, then "vxs": /p/faces/a.vxm gives /p/vxs.
        o.scripts = (fs::path(o.face).parent_path().parent_path() / "vxs").string();
    }
    return o;
}

// A picture of a whole number of tiles, to which rendered pictures are copied.
class Picture {
public:
    // RGBA, starting opaque white, so sheet cells with no tile stay white.
    Picture(int width, int height)
        : image_{width, height, std::vector<uint8_t>(std::size_t(width) * height * 4, 255)} {}
    // Copies a BGR picture, rows `stride` bytes apart, into RGBA at (left, top), swapping blue and
    // red and making it opaque. The caller keeps the tile inside the picture.
    void Paste(const ImageContext& tile, int left, int top) {
        for (int y = 0; y < tile.height; ++y) {
            const uint8_t* row = tile.pixels + static_cast<std::ptrdiff_t>(y) * tile.stride;
            for (int x = 0; x < tile.width; ++x) {
                uint8_t* p = &image_.rgba[(std::size_t(top + y) * image_.width + left + x) * 4];
                p[0] = row[x * 3 + 2];
                p[1] = row[x * 3 + 1];
                p[2] = row[x * 3];
                p[3] = 255;
            }
        }
    }
    // Saves the picture, each pixel made zoom x zoom pixels (for a closer look).
    bool Save(const std::string& path, int zoom) const {
        // Each output pixel copies the source pixel at (x / zoom, y / zoom): with zoom 2 a 320x240
        // picture becomes 640x480, and output pixel (5, 3) comes from (2, 1).
        codec::RgbaImage zoomed{image_.width * zoom, image_.height * zoom, {}};
        zoomed.rgba.resize(std::size_t(zoomed.width) * zoomed.height * 4);
        for (int y = 0; y < zoomed.height; ++y) {
            for (int x = 0; x < zoomed.width; ++x) {
                const std::size_t from = (std::size_t(y / zoom) * image_.width + x / zoom) * 4;
                std::copy_n(&image_.rgba[from], 4,
                            &zoomed.rgba[(std::size_t(y) * zoomed.width + x) * 4]);
            }
        }
        if (!codec::MagickWrite(path, zoomed)) {
            std::fprintf(stderr, "faceplayer-render: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }

private:
    codec::RgbaImage image_;
};

// How one sheet cell is posed. Either function may be empty: no before leaves the scene untouched,
// and no at draws at kSettleMs.
struct Tile {
    std::function<void(FaceScene&)> before;  // at time 0, before settling
    std::function<int64_t(FaceScene&)> at;   // after settling: the time to draw
};

bool RenderTiles(const std::shared_ptr<const FaceRig>& face, const std::vector<Tile>& tiles,
                 int columns, const std::string& path, int zoom) {
    // Rows rounded up: 16 tiles in 4 columns make 4 rows, 15 in 5 make 3.
    const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
    Picture sheet(columns * kWidth, rows * kHeight);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // A fresh scene per tile, so nothing set for one tile carries into the next. The order is
        // Advance(0), before, Advance to kSettleMs, then draw at the time at returns.
        FaceScene scene(face);
        scene.Advance(0);
        if (tiles[i].before) {
            tiles[i].before(scene);
        }
        scene.Advance(kSettleMs);
        const int64_t at = tiles[i].at ? tiles[i].at(scene) : kSettleMs;
        ImageContext picture{};
        const bool drawn = scene.Render(at, &picture);
        if (drawn) {
            // Tile i goes to column i % columns and row i / columns, left to right then down.
            sheet.Paste(picture, static_cast<int>(i % columns) * kWidth,
                        static_cast<int>(i / columns) * kHeight);
        }
        // Freed before the result is checked, so a failed draw releases the picture too.
        pictureFree(&picture);
        if (!drawn) {
            std::fprintf(stderr, "faceplayer-render: out of memory\n");
            return false;
        }
    }
    return sheet.Save(path, zoom);
}

// Prints the loader's reason on failure and returns the empty pointer for the caller to test.
std::shared_ptr<const EmotionScript> LoadScript(const std::string& path) {
    std::string reason;
    auto script = EmotionScript::Load(path, &reason);
    if (!script) {
        std::fprintf(stderr, "faceplayer-render: script %s: %s\n", path.c_str(), reason.c_str());
    }
    return script;
}

// The key starts at the settle time and lasts 1000 ms; drawing 500 ms in shows the shape in the
// middle of the key.
Tile MouthTile(int shape) {
    return {nullptr, [shape](FaceScene& s) {
                s.AddMouthKey(kSettleMs, 0, 1000, shape);
                return kSettleMs + 500;
            }};
}

// The script starts at the settle time and is drawn at its strongest moment as PeakOf finds it.
Tile ScriptTile(std::shared_ptr<const EmotionScript> script) {
    return {nullptr, [script](FaceScene& s) {
                s.Play(script, kSettleMs);
                return kSettleMs + PeakOf(*script);
            }};
}

// Targets are set before settling, so eyes and head have reached them when the tile is drawn at
// kSettleMs.
Tile PoseTile(std::optional<std::pair<int, int>> look, std::optional<std::array<int, 3>> pose) {
    return {
        [look, pose](FaceScene& s) {
            if (look) {
                s.SetLookAt(static_cast<int16_t>(look->first), static_cast<int16_t>(look->second));
            }
            if (pose) {
                s.SetHeadPose(static_cast<int16_t>((*pose)[0]), static_cast<int16_t>((*pose)[1]),
                              static_cast<int16_t>((*pose)[2]));
            }
        },
        nullptr};
}

// Two-digit numbers in the scripts folder: 5 gives "_skype_05.vxs".
std::string ScriptPath(const Options& o, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "_skype_%02d.vxs", number);
    return (fs::path(o.scripts) / name).string();
}

// Twelve fixed tiles (rest, five mouths, six looks and poses) and four scripts make 16 cells, four
// to a row. Poses are in 32 units a degree, so -15 * 32 turns 15 degrees. One unreadable script
// ends with status 1 before anything is drawn.
int Sheet(const Options& o, const std::shared_ptr<const FaceRig>& face, const std::string& path) {
    std::vector<Tile> tiles = {Tile{},
                               MouthTile(kMouthOpen),
                               MouthTile(kMouthRound),
                               MouthTile(kMouthSpread),
                               MouthTile(kMouthLipBite),
                               MouthTile(kMouthSmallRound),
                               PoseTile({{-64, 0}}, std::nullopt),
                               PoseTile({{64, 0}}, std::nullopt),
                               PoseTile(std::nullopt, {{-15 * 32, 0, 0}}),
                               PoseTile(std::nullopt, {{15 * 32, 0, 0}}),
                               PoseTile({{0, -40}}, {{0, 10 * 32, 0}}),
                               PoseTile({{30, 30}}, {{8 * 32, -5 * 32, 6 * 32}})};
    for (int number : {1, 2, 5, 3}) {
        auto script = LoadScript(ScriptPath(o, number));
        if (!script) {
            return 1;
        }
        tiles.push_back(ScriptTile(script));
    }
    return RenderTiles(face, tiles, 4, path, o.zoom) ? 0 : 1;
}

int ScriptSheet(const Options& o, const std::shared_ptr<const FaceRig>& face,
                const std::string& path) {
    std::vector<Tile> tiles;
    // All 25 scripts must load; the first that does not ends with status 1 and no sheet.
    for (int number = 1; number <= 25; ++number) {
        auto script = LoadScript(ScriptPath(o, number));
        if (!script) {
            return 1;
        }
        tiles.push_back(ScriptTile(script));
    }
    return RenderTiles(face, tiles, 5, path, o.zoom) ? 0 : 1;
}

int MouthSheet(const Options& o, const std::shared_ptr<const FaceRig>& face,
               const std::string& path) {
    std::vector<Tile> tiles;
    // One tile per mouth shape number, from 0 up to kMouthShapeCount - 1, in number order.
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        tiles.push_back(MouthTile(shape));
    }
    return RenderTiles(face, tiles, 5, path, o.zoom) ? 0 : 1;
}

int Frames(const Options& o, const std::shared_ptr<const FaceRig>& face) {
    std::shared_ptr<const EmotionScript> script;
    // With --script given, an unreadable script ends with status 1 before anything is drawn.
    if (!o.script.empty() && !(script = LoadScript(o.script))) {
        return 1;
    }
    FaceScene scene(face);
    scene.SetIdleLife(o.idle);
    // Motion starts at time 0 before the look and pose targets are set, the same order RenderTiles
    // uses, so kSettleMs of settling follows.
    scene.Advance(0);
    if (o.look) {
        scene.SetLookAt(static_cast<int16_t>(o.look->first), static_cast<int16_t>(o.look->second));
    }
    if (o.pose) {
        scene.SetHeadPose(static_cast<int16_t>((*o.pose)[0]), static_cast<int16_t>((*o.pose)[1]),
                          static_cast<int16_t>((*o.pose)[2]));
    }
    scene.Advance(kSettleMs);
    // Keys and the script are added only after settling, so their times count from the first
    // picture: a key "3@100-300" starts 100 ms in and lasts 200 ms.
    for (const MouthKey& key : o.visemes) {
        scene.AddMouthKey(kSettleMs, key.start, key.end - key.start, key.shape);
    }
    if (script) {
        scene.Play(script, kSettleMs);
    }
    for (int i = 0; i < o.frames; ++i) {
        ImageContext picture{};
        // Picture i is drawn at kSettleMs + i * step; with step 40, picture 3 is 120 ms into the
        // script.
        if (!scene.Render(kSettleMs + int64_t(i) * o.step, &picture)) {
            std::fprintf(stderr, "faceplayer-render: out of memory\n");
            return 1;
        }
        Picture frame(kWidth, kHeight);
        frame.Paste(picture, 0, 0);
        pictureFree(&picture);
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i);
        // The first picture that cannot be written ends the run with status 1; pictures already
        // written stay.
        if (!frame.Save((fs::path(o.out) / name).string(), o.zoom)) {
            return 1;
        }
    }
    std::string reason;
    // Saved after the loop, so the scene is the face as the last picture posed it.
    if (!o.scene.empty() && !face->SaveScene(o.scene, &reason)) {
        std::fprintf(stderr, "faceplayer-render: scene %s: %s\n", o.scene.c_str(), reason.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    const std::optional<Options> options = Parse(argc, argv, &why);
    if (!options) {
        return Usage(why);
    }
    const Options& o = *options;
    std::string reason;
    const auto face = FaceRig::Load(o.face, &reason);
    if (!face) {
        std::fprintf(stderr, "faceplayer-render: face %s: %s\n", o.face.c_str(), reason.c_str());
        return 1;
    }
    std::error_code error;
    // An existing directory is not an error; only a failure to create it stops the run.
    fs::create_directories(o.out, error);
    if (error) {
        std::fprintf(stderr, "faceplayer-render: cannot create %s: %s\n", o.out.c_str(),
                     error.message().c_str());
        return 1;
    }
    // Sheet names come from the face file's stem: "x.vxm" gives "x-sheet.png", "x-mouths.png" or
    // "x-scripts.png".
    const std::string stem = fs::path(o.face).stem().string();
    if (o.mode == "sheet") {
        return Sheet(o, face, (fs::path(o.out) / (stem + "-sheet.png")).string());
    }
    if (o.mode == "mouth-sheet") {
        return MouthSheet(o, face, (fs::path(o.out) / (stem + "-mouths.png")).string());
    }
    if (o.mode == "script-sheet") {
        return ScriptSheet(o, face, (fs::path(o.out) / (stem + "-scripts.png")).string());
    }
    return Frames(o, face);
}
