// Controllers: the time mapping, the key search, keyframes with parent
// compensation, morphs, skinning, seams, lights, picture frames and records.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>

#include "engine/ControlData.h"
#include "engine/Controllers.h"
#include "engine/CustomData.h"
#include "engine/Geometry.h"
#include "engine/Light.h"
#include "engine/Node.h"
#include "engine/Stream.h"
#include "tests/scene_Helpers.h"

namespace zo {
namespace {

using namespace scene_test;

// Single-precision pi, used for the quarter turns and the half-pi pitches below.
constexpr float kPi = 3.14159265f;

TEST(SceneControlTime, MapsTimeByRepeatType) {
    struct Case {
        int repeat;
        float minimum, maximum, frequency, phase, time, expected;
    };
    // Each case gives the repeat type (0 clamps, 1 wraps, 2 cycles, as the notes show), the range,
    // the frequency, the phase, the input time and the expected result. The time is scaled as time
    // times frequency plus phase; in the third case 1 x 2 + 0.5 = 2.5, which already lies in [1,
    // 3]. An empty range maps every time to its single value. A negative time also folds: -0.25
    // falls in a backward round, giving 1 - 0.75 = 0.25.
    const Case cases[] = {
        {0, 1, 3, 1, 0, 0.5f, 1},       // clamp below
        {0, 1, 3, 1, 0, 7, 3},          // clamp above
        {0, 1, 3, 2, 0.5f, 1, 2.5f},    // frequency and phase inside the range
        {1, 0, 1, 1, 0, 1.25f, 0.25f},  // wrap
        {1, 2, 2, 1, 0, 9, 2},          // wrap with an empty range
        {2, 2, 2, 1, 0, -4, 2},         // cycle with an empty range
        {2, 0, 1, 1, 0, 1.25f, 0.75f},  // cycle: odd rounds run backwards
        {2, 0, 1, 1, 0, 2.25f, 0.25f},  // even rounds forwards again
        {2, 0, 1, 1, 0, -0.25f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "repeat " << c.repeat << " time " << c.time);
        // A fresh controller for each case, so no setting carries over from the one before.
        CKeyframeControl control;
        control.SetRepeatType(c.repeat);
        control.SetMinTime(c.minimum);
        control.SetMaxTime(c.maximum);
        control.SetFrequency(c.frequency);
        control.SetPhase(c.phase);
        EXPECT_NEAR(control.ControlTime(c.time), c.expected, 1e-6f);
    }
}

TEST(SceneKeySearch, FindsTheKeysAroundATimeFromAnyCachedStart) {
    // Key times are unevenly spaced, so a fraction between 2 and 4 checks that the gap length is
    // used and not the key count.
    const std::vector<float> times = {0, 1, 2, 4};
    struct Case {
        float u;
        size_t k0, k1;
        float fraction;
    };
    // At or before the first time, both indices are 0. At or after the last time, both are 3. A
    // time equal to an inner key (1) gives that key and the next one with fraction 0. A time of 3
    // lies half-way between keys 2 and 4.
    const Case cases[] = {{-1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 2, 0},      {3, 2, 3, 0.5f},
                          {4, 3, 3, 0},  {9, 3, 3, 0}, {0.5f, 0, 1, 0.5f}};
    // Each case runs from three cached starting indices, both below and above the answer. The
    // cache must end at k0 every time, so the search has to move backward as well as forward from
    // it.
    for (int start : {0, 2, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "u " << c.u << " cache " << start);
            int32_t cache = start;
            KeyPosition k = SearchKeys(times, cache, c.u);
            EXPECT_EQ(k.k0, c.k0);
            EXPECT_EQ(k.k1, c.k1);
            EXPECT_FLOAT_EQ(k.fraction, c.fraction);
            EXPECT_EQ(cache, static_cast<int32_t>(c.k0));
        }
    }
}

TEST(SceneEuler, ConvertsBackToTheSameRotation) {
    // The angles include pitches of exactly plus and minus half pi, where the x and z turns cannot
    // be told apart. That is why the round trip is checked on the rebuilt matrix rather than on
    // the angles.
    const Vector3 angles[] = {{0.3f, -0.7f, 2.1f},
                              {-2.5f, 0.2f, -0.4f},
                              {1, kPi / 2, 0.5f},
                              {0.4f, -kPi / 2, -1.2f},
                              {0, 0, 0}};
    for (const Vector3& a : angles) {
        SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
        Matrix4 r = EulerToMatrix(a);
        // The round trip through EulerFromMatrix uses the looser 2e-4 tolerance because of
        // rounding near those pitches.
        ExpectNear(EulerToMatrix(EulerFromMatrix(r)), r, 2e-4f);
        // The convention: about x first, then y, then z.
        Matrix4 composed = Quaternion::FromAxisAngle({1, 0, 0}, a.x).ToMatrix() *
                           Quaternion::FromAxisAngle({0, 1, 0}, a.y).ToMatrix() *
                           Quaternion::FromAxisAngle({0, 0, 1}, a.z).ToMatrix();
        ExpectNear(r, composed, 1e-5f);
    }
}

// One times list is shared by rotations, translations and scales, and scales default to empty. The
// maximum time of 100 lies beyond every time the tests below use.
CKeyframeControl* Keys(std::vector<float> times, std::vector<Quaternion> rotations,
                       std::vector<Vector3> translations, std::vector<Vector3> scales = {}) {
    auto* keys = new CKeyframeControl;
    keys->SetMaxTime(100);
    keys->SetTimes(std::move(times));
    keys->SetRotations(std::move(rotations));
    keys->SetTranslations(std::move(translations));
    keys->SetScales(std::move(scales));
    return keys;
}

TEST(SceneKeyframes, InterpolatesScalesThenRotatesThenTranslates) {
    CountedRef<CNode> node = new CNode;
    Quaternion quarter = Quaternion::FromAxisAngle({0, 0, 1}, kPi / 2);
    node->AttachController(
        Keys({0, 2}, {Quaternion{}, quarter}, {{0, 0, 0}, {4, 0, 0}}, {{1, 1, 1}, {3, 1, 1}}));
    // At time 1, the point (1, 0, 0) is first scaled to (2, 0, 0), then turned 45 degrees to (sqrt
    // 2, sqrt 2, 0), then shifted 2 along x. Any other order would land elsewhere.
    node->UpdateWorld(1.0f);
    // Half-way: 45 degrees about z, scale 2 along x, translation (2, 0, 0).
    ExpectNear(node->WorldMatrix().TransformPoint({1, 0, 0}),
               {2 + std::sqrt(2.0f), std::sqrt(2.0f), 0});
    // One update so far, so exactly one change.
    EXPECT_EQ(node->ChangeCounter(), 1u);
    node->UpdateWorld(2.0f);  // exactly on the last key
    // At time 2 the scale of 3 gives (3, 0, 0), the quarter turn gives (0, 3, 0), and the shift of
    // 4 gives (4, 3, 0).
    ExpectNear(node->WorldMatrix().TransformPoint({1, 0, 0}), {4, 3, 0});
    node->UpdateWorld(0.0f);  // exactly on the first key
    ExpectNear(node->WorldMatrix(), Matrix4::Identity());
}

TEST(SceneKeyframes, PerKindTimesAreSearchedApart) {
    CountedRef<CNode> node = new CNode;
    auto* keys = new CKeyframeControl;
    keys->SetMaxTime(100);
    keys->SetTranslations({{0, 0, 0}, {10, 0, 0}});
    // Translation keys span 0 to 10 and scale keys span 0 to 2. At time 1, x is therefore a tenth
    // of the way (1), while the z scale is half-way: 1 + 0.5 x 4 = 3.
    keys->SetTranslationTimes({0, 10});
    keys->SetScales({{1, 1, 1}, {1, 1, 5}});
    keys->SetScaleTimes({0, 2});
    node->AttachController(keys);
    node->UpdateWorld(1.0f);
    ExpectNear(node->LocalMatrix().Translation(), {1, 0, 0});
    EXPECT_NEAR(node->LocalMatrix().m[2][2], 3.0f, 1e-5f);
}

TEST(SceneKeyframes, AnInactiveControllerSetsTheRestPoseOnlyWhenAsked) {
    for (bool restPose : {true, false}) {
        SCOPED_TRACE(restPose);
        CountedRef<CNode> node = new CNode;
        node->SetLocalMatrix(Translation(7, 7, 7));
        CKeyframeControl* keys = Keys({0, 1}, {}, {{1, 0, 0}, {2, 0, 0}});
        keys->SetActive(false);
        keys->SetRestPose(restPose);
        keys->SetRestMatrix(Translation(0, 0, -1));
        node->AttachController(keys);
        // Update returns true only when the rest pose is applied, and only then do the local
        // matrix and the change counter move. The controller's own translations along x are never
        // used while it is inactive.
        EXPECT_EQ(keys->Update(0.5f), restPose);
        EXPECT_EQ(node->LocalMatrix(), restPose ? Translation(0, 0, -1) : Translation(7, 7, 7));
        EXPECT_EQ(node->ChangeCounter(), restPose ? 1u : 0u);
    }
}

TEST(SceneKeyframes, ParentCompensationCancelsExactlyTheMaskedComponents) {
    struct Case {
        const char* what;
        Vector3 parentEuler;
        Vector3 parentTranslation;
        uint32_t mask;
        Matrix4 expectedChildWorld;
    };
    const Matrix4 aboutZ = EulerToMatrix({0, 0, 0.8f});
    // As the cases use them, bits 1 and 4 cancel the parent's x and z translation, bit 8 cancels
    // its rotation about x, and 0x1FF cancels everything. The child has no keys of its own, so its
    // world matrix is exactly the part of the parent left uncancelled, e.g. (1, 2, 3) with x and z
    // removed leaves (0, 2, 0).
    const Case cases[] = {
        {"everything cancelled", {0.5f, 0.3f, 0.8f}, {1, 2, 3}, 0x1FF, Matrix4::Identity()},
        {"rotation about x cancelled, about z kept", {0.5f, 0, 0.8f}, {}, 8, aboutZ},
        {"translation x and z cancelled", {}, {1, 2, 3}, 1 | 4, Translation(0, 2, 0)},
        {"nothing cancelled", {0, 0, 0.8f}, {1, 2, 3}, 0, aboutZ * Translation(1, 2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedRef<CNode> root = new CNode;
        auto* parent = new CNode;
        Matrix4 rotation = EulerToMatrix(c.parentEuler);
        auto* parentKeys = new CKeyframeControl;
        parentKeys->SetMaxTime(10);
        parentKeys->SetTimes({0});
        parentKeys->SetTranslations({c.parentTranslation});
        parentKeys->SetRotations({[&] {
            // The quaternion of the row-vector matrix (its angle is below pi).
            const auto& m = rotation.m;
            // w is half the square root of one plus the trace, and max with 0 stops rounding from
            // taking the root of a negative. The other three components divide off-diagonal
            // differences by 4w, which needs w above zero, as it is for angles below pi. For the
            // zero angles this gives w = 1 and zero for the rest.
            float w = std::sqrt(std::max(0.0f, 1 + m[0][0] + m[1][1] + m[2][2])) / 2;
            return Quaternion{w, (m[1][2] - m[2][1]) / (4 * w), (m[2][0] - m[0][2]) / (4 * w),
                              (m[0][1] - m[1][0]) / (4 * w)};
        }()});
        parent->AttachController(parentKeys);
        root->AttachChild(parent);
        auto* child = new CNode;
        auto* childKeys = new CKeyframeControl;
        childKeys->SetMaxTime(10);
        childKeys->SetInheritMask(c.mask);
        child->AttachController(childKeys);
        parent->AttachChild(child);
        // A single key at time 0 fixes the parent's pose, and the update runs down from the root
        // through parent to child.
        root->UpdateWorld(0.0f);
        // In the row-vector convention, rotation times translation means the parent turns first
        // and is shifted after.
        ExpectNear(parent->WorldMatrix(),
                   rotation * Translation(c.parentTranslation.x, c.parentTranslation.y,
                                          c.parentTranslation.z),
                   1e-5f);
        ExpectNear(child->WorldMatrix(), c.expectedChildWorld, 1e-5f);
    }
}

CountedRef<CTriMesh> Mesh(std::vector<Vector3> vertices) {
    CountedRef<CTriMesh> mesh = new CTriMesh;
    mesh->SetVertices(std::move(vertices));
    return mesh;
}

// Deltas are per-vertex offsets in the mesh's own frame, and the weights are keyed over the given
// times.
CMorphControl* Morph(std::vector<Vector3> deltas, std::vector<float> times,
                     std::vector<float> weights) {
    auto* morph = new CMorphControl;
    morph->SetMaxTime(100);
    morph->SetDeltas(std::move(deltas));
    morph->SetTimes(std::move(times));
    morph->SetWeights(std::move(weights));
    return morph;
}

TEST(SceneMorphs, TwoControllersAddUpAndFollowRotationButNotTranslation) {
    CountedRef<CTriMesh> mesh = Mesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh->SetLocalMatrix(EulerToMatrix({0, 0, kPi / 2}) * Translation(10, 0, 0));
    mesh->AttachController(Morph({{1, 0, 0}, {0, 0, 0}}, {0, 2}, {0, 1}));  // weight 0.5 at 1
    // A single key holds weight 3 at every time.
    mesh->AttachController(Morph({{0, 0, 0}, {0, 0, 2}}, {0}, {3}));
    mesh->UpdateWorld(1.0f);
    mesh->UpdateVertices(1.0f);
    const auto& p = mesh->WorldPositions();
    // Vertex 0: (0, 1, 0) moved by (1, 0, 0) turned to (0, 1, 0), times 0.5.
    ExpectNear(p[0], {10, 1.5f, 0});
    // Vertex 1: (0, 1, 0) turns to (-1, 0, 0) and shifts to (9, 0, 0). The second morph then adds
    // (0, 0, 2) x 3, and a turn about z leaves that z offset unchanged.
    ExpectNear(p[1], {9, 0, 6});
    ExpectNear(p[2], {10, 0, 1});  // beyond both displacement lists
    // Each of the two morphs counts one change.
    EXPECT_EQ(mesh->ChangeCounter(), 2u);
}

template <class Skin>
void ExpectSkinning(const std::function<void(Skin&, CSpatial*, CSpatial*)>& bind) {
    CountedRef<CNode> root = new CNode;
    auto* up = new CNode;
    up->SetLocalMatrix(Translation(0, 0, 4));
    auto* turned = new CNode;
    turned->SetLocalMatrix(EulerToMatrix({0, 0, kPi / 2}));
    root->AttachChild(up);
    root->AttachChild(turned);
    auto* mesh = new CTriMesh;
    mesh->SetVertices({{1, 0, 0}, {2, 0, 0}, {3, 3, 3}});
    // The mesh's own shift of 5 along x appears in none of the expected positions, so skinned
    // vertices take only the bone transforms.
    mesh->SetLocalMatrix(Translation(5, 0, 0));
    root->AttachChild(mesh);
    auto* skin = new Skin;
    // bind must fill the skin with influences from both bones, through whichever call the skin
    // kind offers.
    bind(*skin, up, turned);
    mesh->AttachController(skin);
    // World matrices are updated before vertices, so the bone transforms are current when the skin
    // reads them.
    root->UpdateWorld(0.0f);
    root->UpdateVertices(0.0f);
    const auto& p = mesh->WorldPositions();
    // Vertex 0 (model (1, 0, 0)) wholly on the lifted bone.
    ExpectNear(p[0], {1, 0, 4});
    // Vertex 1 half on each bone: (2, 0, 4) and (0, 2, 0).
    ExpectNear(p[1], {1, 1, 2});
    // Vertex 2 has no influence and ends at the origin.
    ExpectNear(p[2], {0, 0, 0});
    EXPECT_EQ(mesh->ChangeCounter(), 1u);
}

TEST(SceneSkinning, BoneOrderedSkinMovesVerticesWithTheirBones) {
    ExpectSkinning<CBoneSkinControl>([](CBoneSkinControl& skin, CSpatial* up, CSpatial* turned) {
        // Each bone lists (vertex, weight) pairs. Vertex 7 is beyond the three-vertex mesh, and
        // the expected positions show it being passed over.
        skin.SetBones({{up, Matrix4::Identity(), {{0, 1.0f}, {1, 0.5f}, {7, 1.0f}}},
                       {turned, Matrix4::Identity(), {{1, 0.5f}}}});
    });
}

TEST(SceneSkinning, VertexOrderedSkinGivesTheSameResult) {
    ExpectSkinning<CSkinBoneControl>([](CSkinBoneControl& skin, CSpatial* up, CSpatial* turned) {
        // Vertex-ordered form: each vertex maps to its list of (bone, weight, offset).
        skin.SetVertexInfluences({
            {0, {{up, 1.0f, Matrix4::Identity()}}},
            {1, {{up, 0.5f, Matrix4::Identity()}, {turned, 0.5f, Matrix4::Identity()}}},
            {9, {{up, 1.0f, Matrix4::Identity()}}},  // past the mesh: skipped
        });
    });
}

TEST(SceneSeams, JoinOncePerFrameAfterBothMeshesDeformed) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CConnectData> seam = new CConnectData;
    CTriMesh* meshes[2];
    for (int side = 0; side < 2; ++side) {
        auto* mesh = new CTriMesh;
        mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh->SetTriangles({0, 1, 2});
        mesh->SetNormalCount(3);
        // Normals start as zero vectors, so every non-zero normal checked below was computed by
        // the controllers.
        mesh->SetNormals(std::vector<Vector3>(3, Vector3{}));
        mesh->SetNormalIndices({0, 1, 2});
        // The second mesh is turned a quarter about x. Vertex 1 at (1, 0, 0) lies on that axis and
        // stays put, while vertex 2 moves to (0, 0, 1).
        mesh->SetLocalMatrix(EulerToMatrix({side == 0 ? 0.0f : kPi / 2, 0, 0}));
        meshes[side] = mesh;
        root->AttachChild(mesh);
    }
    // The first mesh is deformed by a morph before its seam controller runs.
    meshes[0]->AttachController(Morph({{0, 0, 0}, {0, 0, 4}}, {0}, {1}));
    seam->SetMesh(0, meshes[0]);
    seam->SetMesh(1, meshes[1]);
    // Vertex 1 of each mesh is paired with the other's vertex 1, and normal 1 likewise.
    seam->SetPairVertices(0, {1});
    seam->SetPairVertices(1, {1});
    seam->SetPairNormals(0, {{1}});
    seam->SetPairNormals(1, {{1}});
    for (CTriMesh* mesh : meshes) {
        auto* connect = new CConnectControl;
        connect->SetSharedData(seam.Get());
        mesh->AttachController(connect);
    }
    // The seam data is shared by both meshes' controllers. The counters checked below must still
    // grow by one join per frame, not one per controller.
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        root->UpdateWorld(static_cast<float>(frame));
        root->UpdateVertices(static_cast<float>(frame));
        // (1, 0, 4) from the morph and (1, 0, 0) from the other mesh.
        ExpectNear(meshes[0]->WorldPositions()[1], {1, 0, 2});
        ExpectNear(meshes[1]->WorldPositions()[1], {1, 0, 2});
        ExpectNear(meshes[0]->WorldPositions()[2], {0, 1, 0});  // off the seam
        // Each mesh's normals were rebuilt from its deformed triangle before
        // the join: (1, 0, 4) x (0, 1, 0) and (1, 0, 0) x (0, 0, 1).
        Vector3 first = Vector3{-4, 0, 1}.Normalized();
        Vector3 second{0, -1, 0};
        Vector3 joined = (first + second).Normalized();
        ExpectNear(meshes[0]->Normals()[1], joined);
        ExpectNear(meshes[1]->Normals()[1], joined);
        ExpectNear(meshes[0]->Normals()[0], first);  // off the seam
        // One join per frame (the morph adds one more to the first mesh).
        EXPECT_EQ(meshes[1]->ChangeCounter(), static_cast<uint32_t>(frame));
        EXPECT_EQ(meshes[0]->ChangeCounter(), static_cast<uint32_t>(2 * frame));
    }
}

TEST(SceneNormalWelding, AveragesSelectedNormalsOfCloseCornersAcrossMeshes) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CEditNormalData> weld = new CEditNormalData;
    weld->SetThreshold(0.01f);
    CTriMesh* meshes[2];
    for (int side = 0; side < 2; ++side) {
        auto* mesh = new CTriMesh;
        mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, side == 0 ? 1.0f : -1.0f, 0}});
        mesh->SetTriangles(side == 0 ? std::vector<int32_t>{0, 1, 2}
                                     : std::vector<int32_t>{0, 2, 1});
        mesh->SetNormalCount(3);
        mesh->SetNormals(std::vector<Vector3>(3, Vector3{}));
        // Normal indices copy the triangle indices, so each corner has its own normal slot.
        mesh->SetNormalIndices(mesh->TriangleIndices());
        meshes[side] = mesh;
        root->AttachChild(mesh);
        CEditNormalData::Entry entry;
        entry.m_pkMesh = mesh;
        // Vertices 0 and 2 are selected on each mesh; vertex 1 is not.
        entry.m_kSelected.Insert(0);
        entry.m_kSelected.Insert(2);
        weld->AddEntry(entry);
    }
    // The second mesh's triangle is tilted so its normals differ.
    std::vector<Vector3> tilted = meshes[1]->Positions();
    // After the tilt, (0, -1, 1) x (1, 0, 0) = (0, 1, 1), which normalizes to n1 below.
    tilted[2] = {0, -1, 1};
    meshes[1]->SetVertices(std::move(tilted));
    for (CTriMesh* mesh : meshes) {
        auto* control = new CEditNormalControl;
        control->SetSharedData(weld.Get());
        mesh->AttachController(control);
    }
    root->UpdateWorld(0.0f);
    root->UpdateVertices(0.0f);
    Vector3 n0{0, 0, 1};
    Vector3 n1 = Vector3{0, 1, 1}.Normalized();
    // Vertex 0 lies on both meshes and is selected on both: welded.
    ExpectNear(meshes[0]->Normals()[0], (n0 + n1).Normalized());
    ExpectNear(meshes[1]->Normals()[0], (n0 + n1).Normalized());
    // Vertex 1 is not selected; vertex 2 is selected but far apart.
    ExpectNear(meshes[0]->Normals()[1], n0);
    ExpectNear(meshes[0]->Normals()[2], n0);
}

TEST(SceneLightsAndPictures, LightColourAndPictureFramesFollowTheirKeys) {
    CountedRef<CPointLight> light = new CPointLight;
    auto* colour = new CLightControl;
    colour->SetMaxTime(10);
    colour->SetColors({{0, 0, 0}, {1, 0.5f, 0}});
    colour->SetTimes({0, 2});
    light->AttachController(colour);
    // At time 1, half-way between the keys at 0 and 2, the colour is half of (1, 0.5, 0).
    light->UpdateVertices(1.0f);
    ExpectNear(light->Color(), {0.5f, 0.25f, 0});

    CountedRef<CImage> target = new CImage;
    ASSERT_TRUE(target->Create(4, 4, kFormatBgr24));
    CountedRef<CAnmImage> frames = new CAnmImage;
    // Two 2 x 2 frames filled with ARGB colours, stored as B, G, R bytes: 0xFF0000FF becomes 255,
    // 0, 0 and 0xFF00FF00 becomes 0, 255, 0, which is what the pixel reads expect.
    for (uint32_t argb : {0xFF0000FFu, 0xFF00FF00u}) {
        CountedRef<CImage> image = new CImage;
        ASSERT_TRUE(image->Create(2, 2, kFormatBgr24));
        image->FillRect(0, 0, 2, 2, argb);
        frames->AddFrame({0, 5, 1, 2, 0, image});
    }
    auto* player = new CAnmImageControl;
    player->SetMaxTime(1000);
    player->SetSharedData(frames.Get());
    target->AttachController(player);
    // Reads the three bytes of one pixel of the 24-bit target, indexing rows by stride.
    auto pixel = [&](int x, int y) {
        const ImageContext& p = target->Picture();
        const uint8_t* at = p.pixels + y * p.stride + x * 3;
        return std::vector<int>{at[0], at[1], at[2]};
    };
    EXPECT_TRUE(player->Deform(10.0f));  // frame 1 starts at 10 x 5 = 50
    EXPECT_EQ(pixel(1, 2), (std::vector<int>{255, 0, 0}));
    // Pixel (0, 0) stays black, so the frame covers only part of the 4 x 4 target.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(player->Deform(50.0f));
    EXPECT_EQ(pixel(2, 3), (std::vector<int>{0, 255, 0}));
    // Each Deform that drew a frame counts one change.
    EXPECT_EQ(target->ChangeCounter(), 2u);
}

// Writes one object and reads it back, checking RecordSize on the way.
template <class T>
CountedRef<T> RoundTrip(T& object) {
    // Registering and writing one record into a scratch stream gives the bytes actually produced,
    // and RecordSize must predict that count exactly.
    CStream sizes;
    object.RegisterForSave(sizes);
    object.WriteRecord(sizes);
    EXPECT_EQ(object.RecordSize(), sizes.Output().size()) << object.ClassRecord().name;
    ObjectStreamContents contents = Read(Write(object));
    // The object read back must be exactly of class T, which is what makes the static cast below
    // meaningful.
    EXPECT_TRUE(contents.root && contents.root->IsExactly(T::kClass));
    return CountedRef<T>(static_cast<T*>(contents.root.Get()));
}

TEST(SceneControllerRecords, EveryControllerAndDataObjectRoundTrips) {
    CKeyframeControl* keys =
        Keys({0, 1}, {Quaternion{}, Quaternion{0, 1, 0, 0}}, {{1, 2, 3}, {4, 5, 6}});
    // One scale time with an empty scale list is written and must still round-trip, unlike the
    // mismatched lists in the next test.
    keys->SetScaleTimes({3});
    keys->SetScales({});
    keys->SetInheritMask(0x1F);
    keys->SetRestPose(true);
    keys->SetRestMatrix(Translation(1, 1, 1));
    keys->SetRepeatType(2);
    keys->SetPhase(0.5f);
    // Holds a counted reference to the raw controller built by Keys for the rest of the test.
    CountedRef<CKeyframeControl> keysRef = keys;
    CountedRef<CKeyframeControl> readKeys = RoundTrip(*keys);
    EXPECT_EQ(readKeys->Rotations(), keys->Rotations());
    EXPECT_EQ(readKeys->Translations(), keys->Translations());
    EXPECT_EQ(readKeys->Times(), keys->Times());
    EXPECT_EQ(readKeys->ScaleTimes(), keys->ScaleTimes());
    EXPECT_EQ(readKeys->InheritMask(), 0x1Fu);
    EXPECT_EQ(readKeys->RestMatrix(), keys->RestMatrix());
    EXPECT_EQ(readKeys->RepeatType(), 2);
    EXPECT_EQ(readKeys->Phase(), 0.5f);

    CountedRef<CMorphControl> morph = Morph({{1, 2, 3}}, {0, 1}, {0.5f, 1});
    CountedRef<CMorphControl> readMorph = RoundTrip(*morph);
    EXPECT_EQ(readMorph->Deltas(), morph->Deltas());
    EXPECT_EQ(readMorph->Weights(), morph->Weights());

    CountedRef<CMeshSelControl> selection = new CMeshSelControl;
    BitSet selected;
    selected.Insert(3);
    selected.Insert(40);
    selection->SetSelection(selected);
    CountedRef<CMeshSelControl> readSelection = RoundTrip(*selection);
    EXPECT_EQ(readSelection->Selection(), selection->Selection());
    EXPECT_TRUE(readSelection->Selection().Contains(40));
    // 39 sits next to a member and must read back as absent.
    EXPECT_FALSE(readSelection->Selection().Contains(39));

    CountedRef<CLightControl> colour = new CLightControl;
    colour->SetColors({{1, 0, 0}});
    colour->SetTimes({2});
    EXPECT_EQ(RoundTrip(*colour)->Colors(), colour->Colors());

    // Skins and seams inside a scene, so their bones and meshes are there.
    CountedRef<CNode> root = new CNode;
    auto* bone = new CNode;
    bone->SetName("bone");
    root->AttachChild(bone);
    CountedRef<CTriMesh> meshes[2] = {Mesh({{0, 0, 0}, {1, 1, 1}}), Mesh({{2, 2, 2}})};
    auto* skin = new CBoneSkinControl;
    // The bone's offset and its influence on vertex 1 (weight 0.25) are checked after reading.
    skin->SetBones({{bone, Translation(0, 1, 0), {{1, 0.25f}}}});
    auto* byVertex = new CSkinBoneControl;
    byVertex->SetInfluences(1, {{bone, 0.75f, Translation(0, 0, 2)}});
    // The vertex-ordered skin is chained after the bone-ordered one on the same mesh, so the
    // read-back chain must keep both in that order.
    skin->SetNext(byVertex);
    meshes[0]->AttachController(skin);
    auto* seam = new CConnectData;
    seam->SetMesh(0, meshes[0]);
    seam->SetMesh(1, meshes[1]);
    seam->SetPairVertices(0, {1});
    seam->SetPairVertices(1, {0});
    seam->SetPairNormals(0, {{}});
    seam->SetPairNormals(1, {{}});
    auto* connect = new CConnectControl;
    connect->SetSharedData(seam);
    meshes[1]->AttachController(connect);
    auto* author = new CAuthorInfo;
    // Text slots 0 and 4 are set and slot 1 is left empty, which must read back as no value.
    author->SetText(0, "someone");
    author->SetText(4, "2024");
    auto* raw = new CRawData;
    raw->SetBytes({1, 2, 3});
    author->SetNext(raw);
    root->AttachCustomData(author);
    root->AttachChild(meshes[0]);
    root->AttachChild(meshes[1]);
    ObjectStreamContents contents = Read(Write(*root));
    auto* readRoot = static_cast<CNode*>(contents.root.Get());
    // Bones are matched by identity: the skin read back must point at the bone node found by name
    // in the read scene.
    auto* readBone = static_cast<CSpatial*>(readRoot->FindObject("bone", nullptr, false));
    auto* readSkin = static_cast<CBoneSkinControl*>(
        readRoot->FindObject(nullptr, &CBoneSkinControl::kClass, false));
    ASSERT_NE(readSkin, nullptr);
    ASSERT_EQ(readSkin->Bones().size(), 1u);
    EXPECT_EQ(readSkin->Bones()[0].m_pkBone, readBone);
    EXPECT_EQ(readSkin->Bones()[0].m_kOffset, Translation(0, 1, 0));
    EXPECT_EQ(readSkin->Bones()[0].m_kInfluences[0].m_fSkinWeight, 0.25f);
    auto* readByVertex = static_cast<CSkinBoneControl*>(readSkin->GetNext());
    ASSERT_EQ(readByVertex->VertexInfluences().count(1), 1u);
    EXPECT_EQ(readByVertex->VertexInfluences().at(1)[0].m_pkBone, readBone);
    EXPECT_EQ(readByVertex->VertexInfluences().at(1)[0].m_kOffset, Translation(0, 0, 2));
    auto* readSeam =
        static_cast<CConnectData*>(readRoot->FindObject(nullptr, &CConnectData::kClass, false));
    ASSERT_NE(readSeam, nullptr);
    // The seam's first mesh must be the same read-back object the skin controller targets.
    EXPECT_EQ(readSeam->Mesh(0), readSkin->GetTarget());
    EXPECT_EQ(readSeam->PairVertices(1), std::vector<int32_t>{0});
    auto* readAuthor = static_cast<CAuthorInfo*>(readRoot->GetCustomData());
    EXPECT_EQ(readAuthor->Text(0), "someone");
    EXPECT_FALSE(readAuthor->Text(1).has_value());
    EXPECT_EQ(static_cast<CRawData*>(readAuthor->GetNext())->Bytes(),
              (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SceneControllerRecords, MismatchedListsAndIndicesFailTheRead) {
    struct Case {
        const char* what;
        std::function<CountedRef<CObject>()> make;
    };
    // Each case writes successfully but breaks a rule the reader checks: list lengths differ
    // between keys and their times (3 times vs 2 translations, 2 rotation times vs 1 rotation, 2
    // morph times vs 1 weight, 1 light colour vs no times), a skin vertex is -1, or a seam vertex
    // (1) lies past a one-vertex mesh.
    const Case cases[] = {
        {"keyframe times longer than keys",
         [] {
             return CountedRef<CObject>(Keys({0, 1, 2}, {}, {{1, 0, 0}, {2, 0, 0}}));
         }},
        {"rotation times longer than rotation keys",
         [] {
             auto* keys = new CKeyframeControl;
             keys->SetRotations({Quaternion{}});
             keys->SetRotationTimes({0, 1});
             return CountedRef<CObject>(keys);
         }},
        {"morph weights and times",
         [] {
             return CountedRef<CObject>(Morph({}, {0, 1}, {1}));
         }},
        {"light colours and times",
         [] {
             auto* light = new CLightControl;
             light->SetColors({{1, 1, 1}});
             return CountedRef<CObject>(light);
         }},
        {"negative skin vertex",
         [] {
             auto* skin = new CBoneSkinControl;
             skin->SetBones({{nullptr, Matrix4::Identity(), {{-1, 1.0f}}}});
             return CountedRef<CObject>(skin);
         }},
        {"seam vertex beyond its mesh",
         [] {
             CountedRef<CNode> root = new CNode;
             auto* mesh = new CTriMesh;
             mesh->SetVertices({{0, 0, 0}});
             root->AttachChild(mesh);
             auto* seam = new CConnectData;
             seam->SetMesh(0, mesh);
             seam->SetMesh(1, mesh);
             seam->SetPairVertices(0, {0});
             seam->SetPairVertices(1, {1});
             seam->SetPairNormals(0, {{}});
             seam->SetPairNormals(1, {{}});
             auto* connect = new CConnectControl;
             connect->SetSharedData(seam);
             mesh->AttachController(connect);
             return CountedRef<CObject>(root.Get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedRef<CObject> object = c.make();
        // The writer must accept each object, since Write expects success; only the reader rejects
        // it.
        std::vector<uint8_t> bytes = Write(*object);
        ObjectStreamContents contents;
        // ReadObjectStream is called directly because the Read helper would report this expected
        // failure as a test failure.
        EXPECT_FALSE(ReadObjectStream(bytes.data(), bytes.size(), ".", contents).ok);
    }
}

TEST(SceneControllerCopies, DeepCopyCopiesTheChainOntoTheCopy) {
    CountedRef<CNode> node = new CNode;
    node->AttachController(Keys({0}, {}, {{1, 0, 0}}));
    node->AttachController(Keys({0}, {}, {{0, 2, 0}}));
    CountedRef<CObject> copy = DeepCopy(*node);
    CControl* first = copy->GetController();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetNext(), nullptr);
    // The copy gets new controllers, each targeting the copy. The second one attached holds (0, 2,
    // 0) and comes second in the copied chain, so attaching appends.
    EXPECT_NE(first, node->GetController());
    EXPECT_EQ(first->GetTarget(), copy.Get());
    EXPECT_EQ(first->GetNext()->GetTarget(), copy.Get());
    EXPECT_EQ(static_cast<CKeyframeControl*>(first->GetNext())->Translations()[0],
              (Vector3{0, 2, 0}));
}

// The two skin kinds, each binding model vertex 0 wholly to the first bone
// and vertex 1 wholly to the second, and listing the bones it names.
struct SkinKind {
    const char* name;
    // make builds a skin over the two bones; bones lists the bone pointers the skin holds, in its
    // own order.
    CControl* (*make)(CSpatial* first, CSpatial* second);
    std::vector<CSpatial*> (*bones)(CControl& skin);
};

const SkinKind kSkinKinds[] = {
    {"by bone",
     [](CSpatial* first, CSpatial* second) -> CControl* {
         auto* skin = new CBoneSkinControl;
         skin->SetBones({{first, Matrix4::Identity(), {{0, 1.0f}}},
                         {second, Matrix4::Identity(), {{1, 1.0f}}}});
         return skin;
     },
     [](CControl& skin) {
         std::vector<CSpatial*> bones;
         for (const auto& bone : static_cast<CBoneSkinControl&>(skin).Bones()) {
             bones.push_back(bone.m_pkBone);
         }
         return bones;
     }},
    {"by vertex",
     [](CSpatial* first, CSpatial* second) -> CControl* {
         auto* skin = new CSkinBoneControl;
         skin->SetInfluences(0, {{first, 1.0f, Matrix4::Identity()}});
         skin->SetInfluences(1, {{second, 1.0f, Matrix4::Identity()}});
         return skin;
     },
     [](CControl& skin) {
         std::vector<CSpatial*> bones;
         // Bones are listed vertex by vertex in the order VertexInfluences is iterated. The copy
         // tests expect first then second.
         for (const auto& [vertex, influences] :
              static_cast<CSkinBoneControl&>(skin).VertexInfluences()) {
             for (const auto& influence : influences) {
                 bones.push_back(influence.m_pkBone);
             }
         }
         return bones;
     }},
};

// A root whose first child is the skinned mesh and whose next two are its
// bones, so a deep copy reaches the skin before the bones it names.
struct SkinnedScene {
    CountedRef<CNode> root;
    CTriMesh* mesh = nullptr;
    CNode* bones[2] = {nullptr, nullptr};
};

// Child 0 is the mesh with vertices (1, 0, 0) and (2, 0, 0), and children 1 and 2 are the bones.
// The skin is attached after both bones exist.
SkinnedScene MakeSkinnedScene(const SkinKind& kind) {
    SkinnedScene scene;
    scene.root = new CNode;
    scene.mesh = new CTriMesh;
    scene.mesh->SetVertices({{1, 0, 0}, {2, 0, 0}});
    scene.root->AttachChild(scene.mesh);
    for (CNode*& bone : scene.bones) {
        bone = new CNode;
        scene.root->AttachChild(bone);
    }
    scene.mesh->AttachController(kind.make(scene.bones[0], scene.bones[1]));
    return scene;
}

// Updates world matrices, then vertices, at time 0, and returns child 0's world positions. The
// cast assumes child 0 is a CTriMesh.
std::vector<Vector3> Posed(CNode& root) {
    root.UpdateWorld(0.0f);
    root.UpdateVertices(0.0f);
    return static_cast<CTriMesh*>(root.GetChild(0))->WorldPositions();
}

TEST(SceneControllerCopies, DeepCopiedSkinFollowsTheCopiedBonesAndOutlivesTheOriginal) {
    for (const SkinKind& kind : kSkinKinds) {
        SCOPED_TRACE(kind.name);
        SkinnedScene scene = MakeSkinnedScene(kind);
        CountedRef<CObject> copy = DeepCopy(*scene.root);
        ASSERT_NE(copy, nullptr);
        auto* root = static_cast<CNode*>(copy.Get());
        // In the copy, as in the original, children 1 and 2 are the bones.
        CSpatial* bones[2] = {root->GetChild(1), root->GetChild(2)};
        ASSERT_NE(root->GetChild(0)->GetController(), nullptr);
        // The copy's skin must name the copied bones, not the original ones.
        EXPECT_EQ(kind.bones(*root->GetChild(0)->GetController()),
                  (std::vector<CSpatial*>{bones[0], bones[1]}));

        bones[0]->SetLocalMatrix(Translation(0, 0, 4));
        bones[1]->SetLocalMatrix(Translation(0, 3, 0));
        // Vertex 0 follows bone 0 up 4 to (1, 0, 4), and vertex 1 follows bone 1 along y to (2, 3,
        // 0).
        std::vector<Vector3> moved = Posed(*root);
        ExpectNear(moved[0], {1, 0, 4});
        ExpectNear(moved[1], {2, 3, 0});
        // The original's bones were not moved, so its vertices stay where they were.
        std::vector<Vector3> still = Posed(*scene.root);
        ExpectNear(still[0], {1, 0, 0});
        ExpectNear(still[1], {2, 0, 0});

        // The copy stands alone: it never touches the freed original.
        scene.root.Reset();
        // Bone 1 is moved again after the reset, so vertex 1 goes to (2, -3, 0) while vertex 0
        // keeps its earlier lift.
        bones[1]->SetLocalMatrix(Translation(0, -3, 0));
        std::vector<Vector3> alone = Posed(*root);
        ExpectNear(alone[0], {1, 0, 4});
        ExpectNear(alone[1], {2, -3, 0});
    }
}

// Bones outside what was copied stay the original's: a mesh copied on its
// own goes on following the skeleton it was skinned to, as does a plain copy
// of the controller.
TEST(SceneControllerCopies, SkinCopiedWithoutItsBonesKeepsTheOriginalBones) {
    for (const SkinKind& kind : kSkinKinds) {
        SCOPED_TRACE(kind.name);
        SkinnedScene scene = MakeSkinnedScene(kind);
        const std::vector<CSpatial*> original{scene.bones[0], scene.bones[1]};
        // Only the mesh is copied here, so the bones the skin names lie outside the copy.
        CountedRef<CObject> copy = DeepCopy(*scene.mesh);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->GetController(), nullptr);
        EXPECT_EQ(kind.bones(*copy->GetController()), original);
        // CreateCopy copies only the controller, and it too keeps the original bones.
        CountedRef<CObject> plain = scene.mesh->GetController()->CreateCopy();
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(kind.bones(static_cast<CControl&>(*plain)), original);

        // Hung under a node of its own, the copy follows the original bones.
        CountedRef<CNode> holder = new CNode;
        holder->AttachChild(static_cast<CSpatial*>(copy.Get()));
        // Posing the original scene updates bone 0's world matrix. The copy under holder then
        // reads it, so its vertex 0 lands at (1, 0, 4).
        scene.bones[0]->SetLocalMatrix(Translation(0, 0, 4));
        Posed(*scene.root);
        ExpectNear(Posed(*holder)[0], {1, 0, 4});
    }
}

// Seams and normal welds name their meshes the same way as skins name bones.
TEST(SceneControllerCopies, DeepCopiedSeamAndWeldNameTheCopiedMeshes) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CConnectData> seam = new CConnectData;
    CountedRef<CEditNormalData> weld = new CEditNormalData;
    for (int side = 0; side < 2; ++side) {
        auto* mesh = new CTriMesh;
        mesh->SetVertices({{0, 0, 0}, {side == 0 ? 0.0f : 4.0f, 0, 0}});
        root->AttachChild(mesh);
        seam->SetMesh(side, mesh);
        seam->SetPairVertices(side, {1});
        seam->SetPairNormals(side, {{}});
        // Each weld entry names its mesh with an empty selection.
        weld->AddEntry({mesh, {}});
        auto* connect = new CConnectControl;
        connect->SetSharedData(seam.Get());
        auto* control = new CEditNormalControl;
        control->SetSharedData(weld.Get());
        // On each mesh the seam controller is followed by the weld controller, and each kind
        // shares one data object across both meshes.
        connect->SetNext(control);
        mesh->AttachController(connect);
    }
    CountedRef<CObject> copy = DeepCopy(*root);
    ASSERT_NE(copy, nullptr);
    auto* copyRoot = static_cast<CNode*>(copy.Get());
    CSpatial* meshes[2] = {copyRoot->GetChild(0), copyRoot->GetChild(1)};
    auto* seamCopy =
        static_cast<CConnectData*>(copyRoot->FindObject(nullptr, &CConnectData::kClass, false));
    auto* weldCopy = static_cast<CEditNormalData*>(
        copyRoot->FindObject(nullptr, &CEditNormalData::kClass, false));
    ASSERT_NE(seamCopy, nullptr);
    ASSERT_NE(weldCopy, nullptr);
    // The copied seam must be a new object, not the shared original.
    ASSERT_NE(seamCopy, seam.Get());
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(seamCopy->Mesh(side), meshes[side]);
        ASSERT_EQ(weldCopy->Entries().size(), 2u);
        EXPECT_EQ(weldCopy->Entries()[static_cast<size_t>(side)].m_pkMesh, meshes[side]);
    }

    // With the original gone, the copy's seam joins the copied meshes.
    root.Reset();
    seam.Reset();
    weld.Reset();
    copyRoot->UpdateWorld(1.0f);
    copyRoot->UpdateVertices(1.0f);
    for (CSpatial* mesh : meshes) {
        // Vertex 1 sits at x = 0 on one mesh and x = 4 on the other. The joined copies meet at the
        // average, (2, 0, 0), so the copied seam worked on the copied meshes.
        ExpectNear(static_cast<CTriMesh*>(mesh)->WorldPositions()[1], {2, 0, 0});
    }
}

TEST(ScenePelluxTool, AnimatePrintsWorldMatricesAndVerticesPerTime) {
    std::filesystem::path folder = FreshFolder("scene_animate");
    CountedRef<CNode> root = new CNode;
    auto* arm = new CNode;
    arm->SetName("arm");
    // The arm's translation runs from 0 to 2 along x over times 0 to 2, so at 1.5 it is 1.5.
    arm->AttachController(Keys({0, 2}, {}, {{0, 0, 0}, {2, 0, 0}}));
    root->AttachChild(arm);
    auto* mesh = new CTriMesh;
    mesh->SetVertices({{0, 1, 0}});
    arm->AttachChild(mesh);
    std::string file = (folder / "arm.plx").string();
    ASSERT_TRUE(WriteObjectStreamFile(file, *root, nullptr).ok);
    // The tool is run from the build folder. 2>&1 sends its error output into the captured text,
    // so a failure message shows in the assertion.
    std::string command =
        std::string(ZO_BUILD_DIR) + "/bin/pellux-tool animate " + file + " 0 1.5 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[1024];
    // Reads until fread returns 0, at end of output or on error.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    // pclose returns the child's wait status, which is decoded with WIFEXITED and WEXITSTATUS.
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Each line gives the time, the node name, and either "world" with the 16 matrix elements row
    // by row, or "vertex" with an index and a position. The translation is in the fourth row, so
    // at 1.5 the arm's row reads 1.5 0 0 1. The mesh inherits it, giving vertex (1.5, 1, 0). The
    // root prints as _PelluxRoot and the unnamed mesh as NoName.
    EXPECT_EQ(output,
              "0 _PelluxRoot world 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
              "0 arm world 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
              "0 NoName world 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
              "0 NoName vertex 0 0 1 0\n"
              "1.5 _PelluxRoot world 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
              "1.5 arm world 1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1\n"
              "1.5 NoName world 1 0 0 0 0 1 0 0 0 0 1 0 1.5 0 0 1\n"
              "1.5 NoName vertex 0 1.5 1 0\n");
}

}  // namespace
}  // namespace zo
