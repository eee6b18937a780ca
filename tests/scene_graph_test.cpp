// The scene tree: update passes, normals, bounds, children and records.
#include <gtest/gtest.h>

#include "engine/Geometry.h"
#include "engine/Light.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "engine/Stream.h"
#include "engine/StreamTestBytes.h"
#include "tests/scene_Helpers.h"

namespace zo {
namespace {

using namespace scene_test;

// A controller that sets its target's world matrix and reports a change.
class WorldSetter : public CControl {
public:
    explicit WorldSetter(const Matrix4& world) : m_world(world) {}
    bool Update(float /*time*/) override {
        static_cast<CSpatial*>(GetTarget())->m_kWorldMatrix = m_world;
        return true;
    }

private:
    Matrix4 m_world;
};

TEST(SceneUpdate, WorldIsLocalWithoutParentAndLocalTimesParentBelowIt) {
    CountedRef<CNode> root = new CNode;
    root->m_kMatrix = Translation(1, 2, 3);
    auto* child = new CNode;
    child->m_kMatrix = Quaternion::FromAxisAngle({0, 0, 1}, 1.5707964f).ToMatrix();
    root->AttachChild(child);
    root->UpdateWorld(0.0f);
    EXPECT_EQ(root->m_kWorldMatrix, root->m_kMatrix);
    ExpectNear(child->m_kWorldMatrix, child->m_kMatrix * root->m_kMatrix);
    // The child's x axis turns into y, then moves with the parent.
    ExpectNear(child->m_kWorldMatrix.TransformPoint({1, 0, 0}), {1, 3, 3});
}

TEST(SceneUpdate, ReportingControllersDecideWhetherTheParentTransformApplies) {
    Matrix4 setByController = Translation(9, 9, 9);
    for (int controllers : {1, 2, 3}) {
        SCOPED_TRACE(controllers);
        CountedRef<CNode> root = new CNode;
        root->m_kMatrix = Translation(1, 0, 0);
        auto* child = new CNode;
        child->m_kMatrix = Translation(0, 1, 0);
        root->AttachChild(child);
        for (int i = 0; i < controllers; ++i) {
            child->AttachController(new WorldSetter(setByController));
        }
        root->UpdateWorld(0.0f);
        // One report: the world matrix is computed as usual afterwards.
        Matrix4 expected = controllers >= 2 ? setByController : Translation(1, 1, 0);
        EXPECT_EQ(child->m_kWorldMatrix, expected);
    }
}

TEST(SceneUpdate, SharedVertexNormalIsTheAreaWeightedSumOfItsFaces) {
    CountedRef<CTriMesh> mesh = new CTriMesh;
    // Vertex 0 is shared by a large triangle in the z = 0 plane and a small
    // one in the x = 0 plane; a third, degenerate triangle adds nothing.
    mesh->SetVertices({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    mesh->SetTriangles({0, 1, 2, 0, 3, 4, 5, 5, 5});
    mesh->m_iNormalQuantity = 6;
    mesh->m_akNormal.assign(6, Vector3{7, 7, 7});
    mesh->m_aiNormalTriIndex = {0, 1, 2, 0, 3, 4, 5, 5, 5};
    mesh->m_bRebuildNormals = true;
    mesh->UpdateWorld(0.0f);
    mesh->UpdateVertices(0.0f);
    EXPECT_TRUE(mesh->NormalsValid());
    // Face vectors: (0, 0, 16) and (1, 0, 0); their sum, normalised.
    ExpectNear(mesh->m_akNormal[0], Vector3{1, 0, 16} * (1.0f / std::sqrt(257.0f)));
    ExpectNear(mesh->m_akNormal[1], {0, 0, 1});
    ExpectNear(mesh->m_akNormal[3], {1, 0, 0});
    // A normal without any face area stays the zero vector, not NaN.
    EXPECT_EQ(mesh->m_akNormal[5], Vector3{});
}

TEST(SceneUpdate, VerticesFollowTheWorldMatrixAndTheBoundEnclosesThem) {
    CountedRef<CNode> root = new CNode;
    root->m_kMatrix = Translation(10, 0, 0);
    auto* mesh = new CTriMesh;
    mesh->SetVertices({{-1, 0, 0}, {1, 0, 0}, {0, 3, 0}});
    root->AttachChild(mesh);
    root->UpdateWorld(0.0f);
    root->UpdateVertices(0.0f);
    ASSERT_EQ(mesh->WorldPositions().size(), 3u);
    ExpectNear(mesh->WorldPositions()[2], {10, 3, 0});
    mesh->UpdateBound();
    ExpectNear(mesh->m_kBoundCenter, {10, 1.5f, 0});
    EXPECT_NEAR(mesh->m_fBoundRadius, std::sqrt(1.0f + 2.25f), 1e-5f);

    CountedRef<CTriMesh> empty = new CTriMesh;
    empty->m_kBoundCenter = {5, 5, 5};
    empty->m_fBoundRadius = 5;
    empty->UpdateBound();
    EXPECT_EQ(empty->m_kBoundCenter, Vector3{});
    EXPECT_EQ(empty->m_fBoundRadius, 0.0f);
}

TEST(SceneUpdate, CameraPlacesItsWorldLocationAndDirection) {
    CountedRef<CNode> root = new CNode;
    root->m_kMatrix =
        Quaternion::FromAxisAngle({0, 1, 0}, 3.14159265f).ToMatrix() * Translation(0, 0, 5);
    auto* camera = new CCamera;
    camera->m_kLocation = {1, 0, 0};
    camera->m_kDirection = {0, 0, -1};
    root->AttachChild(camera);
    root->UpdateWorld(0.0f);
    root->UpdateVertices(0.0f);
    ExpectNear(camera->m_kWorldLocation, {-1, 0, 5});
    ExpectNear(camera->m_kWorldDirection, {0, 0, 1});  // turned, not moved
    camera->m_spkTarget = new CCameraTarget;
    root->UpdateVertices(0.0f);
    EXPECT_EQ(camera->m_kWorldDirection, CCamera::kTargetDirection);
    camera->m_bSecondFlag = true;
    root->UpdateVertices(0.0f);
    ExpectNear(camera->m_kWorldDirection, {0, 0, 1});
}

TEST(SceneChildren, AttachFillsTheFirstEmptySlotAndGrowsByTwo) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CNode> a = new CNode, b = new CNode, c = new CNode;
    ASSERT_TRUE(root->AttachChild(a));
    EXPECT_EQ(root->ChildCount(), 2u);
    ASSERT_TRUE(root->AttachChild(b));
    ASSERT_TRUE(root->AttachChild(c));
    EXPECT_EQ(root->ChildCount(), 4u);
    EXPECT_EQ(root->GetChild(2), c.Get());
    EXPECT_TRUE(root->DetachChild(a));
    EXPECT_EQ(a->GetParent(), nullptr);
    CountedRef<CNode> d = new CNode;
    root->AttachChild(d);
    EXPECT_EQ(root->GetChild(0), d.Get());  // the freed slot is reused
    CountedRef<CSpatial> previous = root->SetChild(1, a);
    EXPECT_EQ(previous.Get(), b.Get());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetParent(), root.Get());
    EXPECT_FALSE(root->AttachChild(nullptr));
}

TEST(SceneRecords, NodeSlotsKeepTheirIndexWithAnEmptyMiddleSlot) {
    CountedRef<CNode> root = new CNode;
    root->SetChild(0, new CNode);
    root->SetChild(2, new CTriMesh);
    std::vector<uint8_t> bytes = Write(*root);
    ObjectStreamContents contents = Read(bytes);
    auto* read = static_cast<CNode*>(contents.root.Get());
    ASSERT_EQ(read->ChildCount(), 3u);
    EXPECT_TRUE(read->GetChild(0)->IsExactly(CNode::kClass));
    EXPECT_EQ(read->GetChild(1), nullptr);
    EXPECT_TRUE(read->GetChild(2)->IsExactly(CTriMesh::kClass));
    EXPECT_EQ(read->GetChild(2)->GetParent(), read);
    // The stored child links: three, the middle one 0.
    ASSERT_EQ(contents.records[0].links.size(), 3u + 3u);
    EXPECT_NE(contents.records[0].links[3], 0u);
    EXPECT_EQ(contents.records[0].links[4], 0u);
    EXPECT_NE(contents.records[0].links[5], 0u);
}

TEST(SceneRecords, AttachmentsAreStoredHeadFirstAndReadBackReversed) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CSprite> a = new CSprite, b = new CSprite;
    a->SetName("A");
    b->SetName("B");
    // Each new attachment goes in front: the list is B, A and is stored so.
    root->AddAttachment(a);
    root->AddAttachment(b);
    ObjectStreamContents contents = Read(Write(*root));
    const auto& attachments = static_cast<CSpatial*>(contents.root.Get())->Attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_STREQ(attachments[0]->GetName(), "A");
    EXPECT_STREQ(attachments[1]->GetName(), "B");
}

// Builds a mesh with every optional array present or absent.
CountedRef<CTriMesh> FullMesh(bool arrays) {
    CountedRef<CTriMesh> mesh = new CTriMesh;
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    mesh->m_iNormalQuantity = 4;
    mesh->m_iColorQuantity = 2;
    mesh->m_iExtraQuantity = 2;
    mesh->m_bStoredFlag = true;
    mesh->m_kAttributeRanges = {{7, 0, 2}};
    if (arrays) {
        mesh->m_aiXYZMtlID = {0, 1, 0, 1};
        mesh->m_akNormal = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
        mesh->m_akColor = {{1, 0, 0}, {0, 1, 0}};
        for (auto& extra : mesh->m_aulExtra) {
            extra = {5, 6};
        }
        mesh->m_aiNormalTriIndex = {0, 1, 2, 3, 2, 1};
        mesh->m_aiColorTriIndex = {0, 1, 0, 1, 0, 1};
        mesh->m_aiVertexTriIndex = {9, 9, 9, 8, 8, 8};
        mesh->m_aiTriangleMtlID = {3, 4};
        mesh->m_aulSmooth = {1, 2};
        auto* map = new CTriMeshUVWMap;
        map->m_iUVWQuantity = 3;
        map->m_akUVW = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        map->m_iTriangleQuantity = 2;
        map->m_aiUVWTriIndex = {0, 1, 2, 2, 1, 0};
        map->m_iVertexQuantity = 4;
        map->m_aiVertexUVWMap = {0, 1, 2, 0};
        mesh->m_apkUVWMap = {map, map};  // one channel shared by two slots
        mesh->m_spkMaterialBase = new CStandardMaterial;
    }
    return mesh;
}

void ExpectSameMesh(const CTriMesh& a, const CTriMesh& b) {
    EXPECT_EQ(a.m_akXYZ, b.m_akXYZ);
    EXPECT_EQ(a.m_aiXYZMtlID, b.m_aiXYZMtlID);
    EXPECT_EQ(a.m_iNormalQuantity, b.m_iNormalQuantity);
    EXPECT_EQ(a.m_akNormal, b.m_akNormal);
    EXPECT_EQ(a.m_iColorQuantity, b.m_iColorQuantity);
    EXPECT_EQ(a.m_akColor, b.m_akColor);
    EXPECT_EQ(a.m_iExtraQuantity, b.m_iExtraQuantity);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.m_aulExtra[i], b.m_aulExtra[i]);
    }
    EXPECT_EQ(a.m_bStoredFlag, b.m_bStoredFlag);
    EXPECT_EQ(a.m_iTriangleQuantity, b.m_iTriangleQuantity);
    EXPECT_EQ(a.m_aiXYZTriIndex, b.m_aiXYZTriIndex);
    EXPECT_EQ(a.m_aiNormalTriIndex, b.m_aiNormalTriIndex);
    EXPECT_EQ(a.m_aiColorTriIndex, b.m_aiColorTriIndex);
    EXPECT_EQ(a.m_aiVertexTriIndex, b.m_aiVertexTriIndex);
    EXPECT_EQ(a.m_aiTriangleMtlID, b.m_aiTriangleMtlID);
    EXPECT_EQ(a.m_aulSmooth, b.m_aulSmooth);
    EXPECT_EQ(a.m_kAttributeRanges, b.m_kAttributeRanges);
    ASSERT_EQ(a.m_apkUVWMap.size(), b.m_apkUVWMap.size());
    for (size_t i = 0; i < a.m_apkUVWMap.size(); ++i) {
        EXPECT_EQ(a.m_apkUVWMap[i]->m_akUVW, b.m_apkUVWMap[i]->m_akUVW);
        EXPECT_EQ(a.m_apkUVWMap[i]->m_aiUVWTriIndex, b.m_apkUVWMap[i]->m_aiUVWTriIndex);
        EXPECT_EQ(a.m_apkUVWMap[i]->m_aiVertexUVWMap, b.m_apkUVWMap[i]->m_aiVertexUVWMap);
    }
    EXPECT_EQ(a.m_spkMaterialBase == nullptr, b.m_spkMaterialBase == nullptr);
}

TEST(SceneRecords, MeshesRoundTripWithAndWithoutTheirOptionalArrays) {
    for (bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "arrays present" : "arrays absent");
        CountedRef<CTriMesh> mesh = FullMesh(arrays);
        ObjectStreamContents contents = Read(Write(*mesh));
        auto* read = static_cast<CTriMesh*>(contents.root.Get());
        ExpectSameMesh(*mesh, *read);
        if (arrays) {
            EXPECT_EQ(read->m_apkUVWMap[0].Get(), read->m_apkUVWMap[1].Get());  // still shared
        }
        EXPECT_EQ(read->WorldPositions(), std::vector<Vector3>(4));  // zero until updated
        // A deep copy shares its channel copy the same way.
        CountedRef<CObject> copy = DeepCopy(*mesh);
        ExpectSameMesh(*mesh, *static_cast<CTriMesh*>(copy.Get()));
    }
}

TEST(SceneRecords, RecordSizeIsExactlyWhatIsWrittenExceptForUVWMaps) {
    CountedRef<CNode> root = new CNode;
    root->AttachChild(FullMesh(true));
    root->AttachChild(FullMesh(false));
    auto* light = new CPointLight;
    root->AttachChild(light);
    auto* camera = new CCamera;
    camera->m_spkTarget = new CCameraTarget;
    root->AttachChild(camera);
    root->AttachChild(new CLine);
    root->AddAttachment(new CSprite);
    CStream stream;
    root->RegisterForSave(stream);
    for (CObject* object : stream.OrderedObjects()) {
        SCOPED_TRACE(object->ClassRecord().name);
        size_t before = stream.Output().size();
        object->WriteRecord(stream);
        size_t written = stream.Output().size() - before;
        EXPECT_EQ(object->RecordSize(), written);
    }
}

// A stream may declare counts whose arrays it leaves out; writing such a map
// again must size its record by what is there, not by the declared counts.
TEST(SceneRecords, UvwMapWithCountsButNoArraysSizesItsRecordByTheArrays) {
    CountedRef<CTriMeshUVWMap> map = new CTriMeshUVWMap;
    map->m_iUVWQuantity = 838860800;
    map->m_iTriangleQuantity = 50000000;
    map->m_iVertexQuantity = 838860800;
    CStream stream;
    map->RegisterForSave(stream);
    map->WriteRecord(stream);
    EXPECT_EQ(map->RecordSize(), stream.Output().size());
}

TEST(SceneRecords, IndicesOutOfRangeFailTheRead) {
    struct Case {
        const char* what;
        void (*spoil)(CTriMesh&);
    };
    const Case cases[] = {
        {"vertex index", [](CTriMesh& m) { m.m_aiXYZTriIndex[4] = 4; }},
        {"negative vertex index", [](CTriMesh& m) { m.m_aiXYZTriIndex[0] = -1; }},
        {"normal index", [](CTriMesh& m) { m.m_aiNormalTriIndex[5] = 4; }},
        {"colour index", [](CTriMesh& m) { m.m_aiColorTriIndex[1] = 2; }},
        {"UVW index", [](CTriMesh& m) { m.m_apkUVWMap[0]->m_aiUVWTriIndex[2] = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedRef<CTriMesh> mesh = FullMesh(true);
        c.spoil(*mesh);
        std::vector<uint8_t> bytes = Write(*mesh);
        ObjectStreamContents contents;
        StreamResult result = ReadObjectStream(bytes.data(), bytes.size(), ".", contents);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(contents.root, nullptr);
    }
}

TEST(SceneCopy, DeepCopyOfATreeCopiesMaterialsAndKeepsSharing) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CStandardMaterial> material = new CStandardMaterial;
    material->m_kDiffuse = {0.5f, 0.25f, 1};
    for (int i = 0; i < 2; ++i) {
        auto* mesh = new CTriMesh;
        mesh->SetVertices({{1, 2, 3}});
        mesh->m_spkMaterialBase = material.Get();
        root->AttachChild(mesh);
    }
    CountedRef<CObject> copy = DeepCopy(*root);
    auto* node = static_cast<CNode*>(copy.Get());
    auto* first = static_cast<CTriMesh*>(node->GetChild(0));
    auto* second = static_cast<CTriMesh*>(node->GetChild(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->m_akXYZ, (std::vector<Vector3>{{1, 2, 3}}));
    EXPECT_EQ(first->GetParent(), node);
    ASSERT_NE(first->m_spkMaterialBase, nullptr);
    EXPECT_NE(first->m_spkMaterialBase.Get(), material.Get());
    EXPECT_EQ(static_cast<CStandardMaterial*>(first->m_spkMaterialBase.Get())->m_kDiffuse,
              material->m_kDiffuse);
    // Materials are not among the shared classes: each owner gets its own.
    EXPECT_NE(first->m_spkMaterialBase.Get(), second->m_spkMaterialBase.Get());
}

}  // namespace
}  // namespace zo
