// A small textured scene written by this process and read back by a fresh
// one, which knows nothing of the objects, images or caches of the writer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "tests/scene_Helpers.h"

namespace zo {
namespace {

namespace fs = std::filesystem;
using namespace scene_test;

template <class T>
std::string Values(const std::vector<T>& values) {
    // The count comes first, as in "3: ...", so a dropped trailing element changes the text even
    // when the values before it agree.
    std::string text = std::to_string(values.size()) + ":";
    for (const T& v : values) {
        if constexpr (std::is_same_v<T, Vector3>) {
            char part[96];
            // Nine significant digits are enough to tell any two distinct floats apart, so a
            // component that changes in the round trip shows up in the text.
            std::snprintf(part, sizeof part, " (%.9g %.9g %.9g)", v.x, v.y, v.z);
            text += part;
        } else {
            // Other element types, such as the int32_t index arrays, go through std::to_string.
            text += " " + std::to_string(v);
        }
    }
    return text;
}

std::string PixelDigest(const ImageContext& p) {
    uint64_t hash = 1469598103934665603ull;
    // The null check sits in the row loop's condition, so an image without pixels hashes no bytes;
    // its digest still carries the size and format.
    for (int32_t y = 0; y < p.height && p.pixels != nullptr; ++y) {
        // Only width × bytesPerPixel bytes of each row are hashed, for example 24 for width 6 at 4
        // bytes per pixel. Stride padding beyond them is skipped, so two copies with different
        // padding give the same digest.
        for (int32_t x = 0; x < p.width * p.bytesPerPixel; ++x) {
            // Each byte is XORed into the hash, which is then multiplied by a fixed odd constant
            // and wraps modulo 2^64, so both a byte's value and its position affect the result.
            hash = (hash ^ p.pixels[y * p.stride + x]) * 1099511628211ull;
        }
    }
    char text[96];
    // This gives text such as "6x4 f0 " followed by sixteen hex digits; the test searches for that
    // prefix for the skin image.
    std::snprintf(text, sizeof text, "%dx%d f%d %016" PRIx64, p.width, p.height, p.format, hash);
    return text;
}

// Every field of every object of the tree, in search order, without object
// IDs or link file names (which name the writer's own paths).
std::string SceneText(const CObject& root) {
    std::vector<CObject*> objects;
    // Both processes list the objects through this same call, so the sections line up only when
    // the read tree has the writer's shape.
    root.FindAllObjects(nullptr, nullptr, false, objects);
    std::string text;
    for (const CObject* object : objects) {
        // An object without a name prints "-", so its header line still has two words.
        text += std::string(object->ClassRecord().name) + " " +
                (object->GetName() ? object->GetName() : "-") + "\n";
        FieldList fields;
        object->DescribeFields(fields);
        for (const auto& group : fields.groups) {
            for (const auto& [name, value] : group.fields) {
                if (name != "link file name") {
                    text += "  " + name + " = " + value + "\n";
                }
            }
        }
        // The geometry arrays are appended in full, so the comparison checks every value and not
        // only what the field list shows.
        if (const auto* mesh = dynamic_cast<const CTriMesh*>(object)) {
            text += "  xyz " + Values(mesh->Positions()) + "\n  normals " +
                    Values(mesh->Normals()) + "\n  colours " + Values(mesh->Colors()) +
                    "\n  triangles " + Values(mesh->TriangleIndices()) + "\n  normal corners " +
                    Values(mesh->NormalIndices()) + "\n  smooth " + Values(mesh->SmoothGroups()) +
                    "\n";
        }
        if (const auto* map = dynamic_cast<const CTriMeshUVWMap*>(object)) {
            text += "  uvw " + Values(map->UVWs()) + "\n  uvw corners " +
                    Values(map->UVWTriangleIndices()) + "\n";
        }
        if (const auto* image = dynamic_cast<const CImage*>(object)) {
            // Pixels are reduced to a digest, so the embedded picture and the linked picture file
            // must each yield the same bytes in the reader.
            text += "  pixels " + PixelDigest(image->Picture()) + "\n";
        }
    }
    return text;
}

// The fresh process: this same test program started with the stream's path
// in ZO_SCENE_FRESH_READ. It prints the scene's text and leaves before any
// test runs.
[[maybe_unused]] const bool kReaderProcess = [] {
    // Without the variable, as in the parent process, the lambda returns false and the program
    // goes on to the tests.
    const char* path = std::getenv("ZO_SCENE_FRESH_READ");
    if (path == nullptr) {
        return false;
    }
    ObjectStreamContents contents;
    StreamResult result = ReadObjectStreamFile(path, contents);
    if (!result) {
        // The parent merges stderr into the same pipe, so the error shows in the failed
        // assertion's message.
        std::fprintf(stderr, "%s\n", result.error.c_str());
        // _exit does not flush stdio buffers, so everything is flushed by hand before each exit.
        std::fflush(nullptr);
        _exit(1);
    }
    std::fputs(SceneText(*contents.root).c_str(), stdout);
    std::fflush(nullptr);
    // Dropping the read tree here releases it while the process is still whole, because _exit
    // below runs no destructors for contents or any static object.
    contents = ObjectStreamContents{};
    // _exit also skips atexit handlers, so none of the test runner's teardown runs in the reader.
    _exit(0);
}();

TEST(SceneFreshProcess, ReadsBackEveryFieldOfATexturedScene) {
    fs::path folder = FreshFolder("scene_fresh");
    CountedRef<CNode> root = new CNode;
    root->SetLocalMatrix(Translation(0, 1, 2));

    auto* head = new CNode;
    head->SetName("head");
    head->SetLocalMatrix(Quaternion::FromAxisAngle({0, 1, 0}, 0.5f).ToMatrix());
    head->SetForceCull(false);
    root->AttachChild(head);

    auto* mesh = new CTriMesh;
    mesh->SetName("face");
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}});
    mesh->SetTriangles({0, 1, 2, 2, 1, 3});
    mesh->SetNormalCount(4);
    mesh->SetNormals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0.1f, 1}});
    mesh->SetNormalIndices({0, 1, 2, 2, 1, 3});
    mesh->SetColorCount(1);
    mesh->SetColors({{0.5f, 0.25f, 0.125f}});
    mesh->SetSmoothGroups({1, 1});
    auto* uvw = new CTriMeshUVWMap;
    uvw->SetUVWCount(4);
    uvw->SetUVWs({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    uvw->SetTriangleCount(2);
    uvw->SetUVWTriangleIndices({0, 1, 2, 2, 1, 3});
    mesh->SetUVWMaps({uvw});
    mesh->SetAttributeRanges({{1, 0, 2}});
    head->AttachChild(mesh);

    // The diffuse picture is a linked file beside the stream; the bump map's
    // picture is embedded as raw pixels.
    CountedRef<CImage> skin = PatternImage(6, 4, kFormatBgra32);
    ASSERT_TRUE(skin->WritePictureFile((folder / "skin.bmp").string(), 100));
    skin->SetLinkFileName(".\\skin.bmp");
    CountedRef<CStandardMaterial> material = DiffuseMaterial(skin);
    material->SetName("skin");
    material->SetAmbient({0.1f, 0.2f, 0.3f});
    material->SetSpecular({1, 1, 1});
    material->SetOpacity(0.75f);
    auto* bump = new CTextureMap;
    bump->SetUVWChannel(0);
    bump->SetImage(PatternImage(3, 3, kFormatBgr24).Get());
    bump->Image()->SetStoreCompressed(false);
    material->SetTexture(TT_Bump, bump);
    mesh->SetMaterial(material.Get());

    auto* light = new CPointLight;
    light->SetName("key");
    light->SetColor({1, 0.9f, 0.8f});
    light->SetIntensity(2);
    light->SetLocation({3, 4, 5});
    root->SetChild(3, light);  // slots 1 and 2 stay empty
    auto* camera = new CCamera;
    camera->SetParameter(0, 45);
    camera->SetLocation({0, 0, 10});
    camera->SetTarget(new CCameraTarget);
    root->AttachChild(camera);

    fs::path file = folder / "scene.plx";
    // The stream goes to scene.plx in the fresh folder, beside skin.bmp.
    StreamResult written = WriteObjectStreamFile(file.string(), *root, nullptr);
    ASSERT_TRUE(written.ok) << written.error;
    // The expected text comes from the writer's own in-memory tree, so any field the stream drops
    // or alters makes the two texts differ.
    std::string expected = SceneText(*root);

    // The child is this same executable, found through /proc/self/exe, with the stream path in its
    // environment; 2>&1 folds its errors into the captured output.
    std::string command = "ZO_SCENE_FRESH_READ='" + file.string() + "' '" +
                          fs::read_symlink("/proc/self/exe").string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // fread returns 0 at the end of the child's output, which ends the loop.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    // pclose waits for the child and returns its wait status, which WIFEXITED and WEXITSTATUS
    // decode; on a nonzero exit, output holds the reader's error.
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output, expected);
    // The comparison covers the pieces that matter.
    EXPECT_NE(expected.find("face"), std::string::npos);
    EXPECT_NE(expected.find("TT_Diffuse"), std::string::npos);
    // This is found in expected and, through the equality above, in the reader's output too, so
    // the linked 6 × 4 picture was loaded there and not left empty.
    EXPECT_NE(expected.find("pixels 6x4 f0"), std::string::npos);
    EXPECT_NE(expected.find("CCameraTarget"), std::string::npos);
}

}  // namespace
}  // namespace zo
