// make-demo-assets OUTPUT_FOLDER
//
// Writes the faces, emotion scripts and mouth-shape table that ship in the
// program folder: "vxm/<name>.vxm" for each demo face, "empty.vxm" (the plain
// face shown when none is chosen), "vxs/_skype_01.vxs" to "_skype_25.vxs" (the
// scripts of the built-in emoticons, each with a thumbnail of the first demo
// face playing it) and "Viseme.txt". Each face is drawn
// here, exported the way the authoring program exports faces and then
// converted by the application's own conversion, so the shipped files are
// exactly what a user's converted face looks like.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/PackageJobs.h"
#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/MouthShapes.h"
#include "tools/make-demo-assets/DemoFaces.h"
#include "tools/make-demo-assets/DemoScripts.h"
#include "tools/make-demo-assets/ExportedFace.h"
#include "tools/make-demo-assets/ScriptThumbnail.h"

namespace fs = std::filesystem;
using namespace zo;
using namespace zo::demo;

namespace {

// The lip-sync component's mouth-shape names and the face player's shapes.
constexpr struct {
    const char* name;
    int shape;
} kVisemes[] = {
    {"sil", kMouthRest},       {"PP", kMouthPressed},  {"FF", kMouthLipBite},
    {"TH", kMouthTongueTeeth}, {"DD", kMouthTongueUp}, {"kk", kMouthBack},
    {"CH", kMouthPouted},      {"SS", kMouthTeeth},    {"nn", kMouthNasal},
    {"RR", kMouthRounded},     {"aa", kMouthOpen},     {"E", kMouthSpread},
    {"ih", kMouthSmile},       {"oh", kMouthRound},    {"ou", kMouthSmallRound},
};

// A fixed identity per face, so that rebuilding does not make a face look new.
std::string IdentityOf(const std::string& name) {
    uint64_t hash = 1469598103934665603ull;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(hash * 0x9E3779B97F4A7C15ull));
    return text;
}

bool MakeFace(const FaceStyle& style, const fs::path& target) {
    const fs::path exported = target.string() + ".export";
    const DrawnFace face = DrawFace(style);
    const bool made = WriteExportedFace(exported.string(), style, face) &&
                      ConvertExportedFace(exported.string(), target.string(), 98, 320, 240) &&
                      StampEntry(target.string(), "guid", IdentityOf(style.name), "") &&
                      StampEntry(target.string(), "Mdsc", style.name, "");
    std::error_code ignored;
    fs::remove(exported, ignored);
    if (!made) {
        std::fprintf(stderr, "make-demo-assets: face %s could not be made\n", style.name.c_str());
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo-assets OUTPUT_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::error_code error;
    fs::create_directories(root / "vxm", error);
    fs::create_directories(root / "vxs", error);
    if (error) {
        std::fprintf(stderr, "make-demo-assets: cannot create folders in %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }

    // The faces take most of the time; each is drawn on its own thread.
    std::vector<std::pair<FaceStyle, fs::path>> faces;
    for (const FaceStyle& style : DemoFaceStyles()) {
        faces.emplace_back(style, root / "vxm" / (style.name + ".vxm"));
    }
    faces.emplace_back(PlaceholderStyle(), root / "empty.vxm");
    std::vector<char> made(faces.size(), 0);
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 0; i < faces.size(); ++i) {
            workers.emplace_back([&, i] { made[i] = MakeFace(faces[i].first, faces[i].second); });
        }
    }
    bool ok = std::all_of(made.begin(), made.end(), [](char m) { return m != 0; });

    // Each script's thumbnail is the first demo face playing it, drawn from
    // the script as written.
    std::string reason;
    const auto face =
        FaceRig::Load((root / "vxm" / (DemoFaceStyles().front().name + ".vxm")).string(), &reason);
    if (!face) {
        std::fprintf(stderr, "make-demo-assets: the scripts' face cannot be read: %s\n",
                     reason.c_str());
        ok = false;
    }
    for (const DemoScript& script : DemoScripts()) {
        const std::string path = (root / "vxs" / script.file).string();
        Picture thumbnail;
        const bool written =
            WriteScript(path, script) &&
            (!face || (DrawScriptThumbnail(face, EmotionScript::Load(path, &reason), &thumbnail) &&
                       WriteScript(path, script, thumbnail.get())));
        if (!written) {
            std::fprintf(stderr, "make-demo-assets: script %s could not be written\n",
                         script.file.c_str());
            ok = false;
        }
    }

    // Written last: the build takes its time as the time of the whole set.
    std::ofstream visemes(root / "Viseme.txt", std::ios::trunc);
    for (const auto& v : kVisemes) {
        visemes << v.name << ' ' << v.shape << '\n';
    }
    visemes.close();
    if (!visemes) {
        std::fprintf(stderr, "make-demo-assets: cannot write Viseme.txt\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
