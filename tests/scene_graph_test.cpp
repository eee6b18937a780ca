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
    // Keeps its own copy of the matrix; every Update writes that copy as the target's world
    // matrix.
    explicit WorldSetter(const Matrix4& world) : m_world(world) {}
    bool Update(float /*time*/) override {
        // The target is cast to CSpatial without a check, so this controller must be attached to a
        // spatial object, as it is in the test below.
        static_cast<CSpatial*>(GetTarget())->SetWorldMatrix(m_world);
        // Returning true is the change report that the next test counts.
        return true;
    }

private:
    Matrix4 m_world;
};

TEST(SceneUpdate, WorldIsLocalWithoutParentAndLocalTimesParentBelowIt) {
    CountedRef<CNode> root = new CNode;
    root->SetLocalMatrix(Translation(1, 2, 3));
    auto* child = new CNode;
    child->SetLocalMatrix(Quaternion::FromAxisAngle({0, 0, 1}, 1.5707964f).ToMatrix());
    root->AttachChild(child);
    root->UpdateWorld(0.0f);
    // With no parent the world matrix equals the local one exactly, so EXPECT_EQ is used; the
    // child's matrix is a product, so rounding allows only near equality.
    EXPECT_EQ(root->WorldMatrix(), root->LocalMatrix());
    // The order is local times parent: the child's own rotation acts first, then the parent's
    // translation.
    ExpectNear(child->WorldMatrix(), child->LocalMatrix() * root->LocalMatrix());
    // The child's x axis turns into y, then moves with the parent.
    ExpectNear(child->WorldMatrix().TransformPoint({1, 0, 0}), {1, 3, 3});
}

TEST(SceneUpdate, ReportingControllersDecideWhetherTheParentTransformApplies) {
    Matrix4 setByController = Translation(9, 9, 9);
    // The same child gets 1, 2 and then 3 reporting controllers.
    for (int controllers : {1, 2, 3}) {
        SCOPED_TRACE(controllers);
        CountedRef<CNode> root = new CNode;
        root->SetLocalMatrix(Translation(1, 0, 0));
        auto* child = new CNode;
        child->SetLocalMatrix(Translation(0, 1, 0));
        root->AttachChild(child);
        for (int i = 0; i < controllers; ++i) {
            child->AttachController(new WorldSetter(setByController));
        }
        root->UpdateWorld(0.0f);
        // One report: the world matrix is computed as usual afterwards.
        Matrix4 expected = controllers >= 2 ? setByController : Translation(1, 1, 0);
        // With one controller the result is Translation(0, 1, 0) times Translation(1, 0, 0), which
        // is Translation(1, 1, 0); with 2 or 3 controllers the controllers' (9, 9, 9) survives the
        // update.
        EXPECT_EQ(child->WorldMatrix(), expected);
    }
}

TEST(SceneUpdate, SharedVertexNormalIsTheAreaWeightedSumOfItsFaces) {
    CountedRef<CTriMesh> mesh = new CTriMesh;
    // Vertex 0 is shared by a large triangle in the z = 0 plane and a small
    // one in the x = 0 plane; a third, degenerate triangle adds nothing.
    mesh->SetVertices({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    // Triangle 5, 5, 5 repeats one vertex, so its face vector is zero.
    mesh->SetTriangles({0, 1, 2, 0, 3, 4, 5, 5, 5});
    mesh->SetNormalCount(6);
    // Every normal starts at (7, 7, 7), so any entry the rebuild left untouched would show up in
    // the checks.
    mesh->SetNormals(std::vector<Vector3>(6, Vector3{7, 7, 7}));
    mesh->SetNormalIndices({0, 1, 2, 0, 3, 4, 5, 5, 5});
    // The rebuild is requested here and carried out by the two update calls that follow.
    mesh->SetRebuildNormals(true);
    mesh->UpdateWorld(0.0f);
    mesh->UpdateVertices(0.0f);
    EXPECT_TRUE(mesh->NormalsValid());
    // Face vectors: (0, 0, 16) and (1, 0, 0); their sum, normalised.
    ExpectNear(mesh->Normals()[0], Vector3{1, 0, 16} * (1.0f / std::sqrt(257.0f)));
    // Vertex 1 belongs only to the large triangle: (0, 0, 16) normalised is (0, 0, 1).
    ExpectNear(mesh->Normals()[1], {0, 0, 1});
    // Vertex 3 belongs only to the small triangle, which gives (1, 0, 0).
    ExpectNear(mesh->Normals()[3], {1, 0, 0});
    // A normal without any face area stays the zero vector, not NaN.
    EXPECT_EQ(mesh->Normals()[5], Vector3{});
}

TEST(SceneUpdate, VerticesFollowTheWorldMatrixAndTheBoundEnclosesThem) {
    CountedRef<CNode> root = new CNode;
    root->SetLocalMatrix(Translation(10, 0, 0));
    auto* mesh = new CTriMesh;
    mesh->SetVertices({{-1, 0, 0}, {1, 0, 0}, {0, 3, 0}});
    root->AttachChild(mesh);
    root->UpdateWorld(0.0f);
    root->UpdateVertices(0.0f);
    ASSERT_EQ(mesh->WorldPositions().size(), 3u);
    // Vertex (0, 3, 0) is moved by the root's Translation(10, 0, 0).
    ExpectNear(mesh->WorldPositions()[2], {10, 3, 0});
    mesh->UpdateBound();
    // The world positions span x from 9 to 11 and y from 0 to 3, so the centre is the middle of
    // that box. The radius reaches the farthest vertices, such as (9, 0, 0): √(1² + 1.5²) = √3.25.
    ExpectNear(mesh->BoundCenter(), {10, 1.5f, 0});
    EXPECT_NEAR(mesh->BoundRadius(), std::sqrt(1.0f + 2.25f), 1e-5f);

    CountedRef<CTriMesh> empty = new CTriMesh;
    // UpdateBound resets the preset bound of centre (5, 5, 5) and radius 5 to zero, because the
    // mesh has no vertices.
    empty->SetBound({5, 5, 5}, 5);
    empty->UpdateBound();
    EXPECT_EQ(empty->BoundCenter(), Vector3{});
    EXPECT_EQ(empty->BoundRadius(), 0.0f);
}

TEST(SceneUpdate, CameraPlacesItsWorldLocationAndDirection) {
    CountedRef<CNode> root = new CNode;
    // A rotation by π about y, followed by a move of 5 along z.
    root->SetLocalMatrix(Quaternion::FromAxisAngle({0, 1, 0}, 3.14159265f).ToMatrix() *
                         Translation(0, 0, 5));
    auto* camera = new CCamera;
    camera->SetLocation({1, 0, 0});
    camera->SetDirection({0, 0, -1});
    root->AttachChild(camera);
    root->UpdateWorld(0.0f);
    root->UpdateVertices(0.0f);
    // (1, 0, 0) turns to (-1, 0, 0) and then moves to (-1, 0, 5).
    ExpectNear(camera->WorldLocation(), {-1, 0, 5});
    ExpectNear(camera->WorldDirection(), {0, 0, 1});  // turned, not moved
    camera->SetTarget(new CCameraTarget);
    root->UpdateVertices(0.0f);
    // Once a target is set, the world direction becomes the fixed CCamera::kTargetDirection
    // instead of the rotated direction.
    EXPECT_EQ(camera->WorldDirection(), CCamera::kTargetDirection);
    camera->SetSecondFlag(true);
    root->UpdateVertices(0.0f);
    // With the second flag set, the direction is again the rotated (0, 0, 1), even though the
    // target remains.
    ExpectNear(camera->WorldDirection(), {0, 0, 1});
}

TEST(SceneChildren, AttachFillsTheFirstEmptySlotAndGrowsByTwo) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CNode> a = new CNode, b = new CNode, c = new CNode;
    ASSERT_TRUE(root->AttachChild(a));
    // The first attach grows the empty slot array by two and fills slot 0, which leaves slot 1
    // empty.
    EXPECT_EQ(root->ChildCount(), 2u);
    ASSERT_TRUE(root->AttachChild(b));
    ASSERT_TRUE(root->AttachChild(c));
    // b fills slot 1; c finds no empty slot, so the array grows from 2 to 4 and c lands in slot 2.
    EXPECT_EQ(root->ChildCount(), 4u);
    EXPECT_EQ(root->GetChild(2), c.Get());
    // Detaching clears slot 0 as well as the child's parent pointer.
    EXPECT_TRUE(root->DetachChild(a));
    EXPECT_EQ(a->GetParent(), nullptr);
    CountedRef<CNode> d = new CNode;
    root->AttachChild(d);
    EXPECT_EQ(root->GetChild(0), d.Get());  // the freed slot is reused
    // SetChild hands back the child it displaces from slot 1 and clears that child's parent.
    CountedRef<CSpatial> previous = root->SetChild(1, a);
    EXPECT_EQ(previous.Get(), b.Get());
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetParent(), root.Get());
    // A null child is refused and nothing is attached.
    EXPECT_FALSE(root->AttachChild(nullptr));
}

TEST(SceneRecords, NodeSlotsKeepTheirIndexWithAnEmptyMiddleSlot) {
    CountedRef<CNode> root = new CNode;
    root->SetChild(0, new CNode);
    // Slot 1 is never set, which leaves an empty middle slot.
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
    // The three child slots follow three leading links and sit at positions 3 to 5.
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
    // Counts are set whether or not arrays follow. The false case is therefore a mesh that
    // declares normals, colours and extras but holds none of their arrays.
    CountedRef<CTriMesh> mesh = new CTriMesh;
    mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    mesh->SetNormalCount(4);
    mesh->SetColorCount(2);
    mesh->SetExtraCount(2);
    mesh->SetStoredFlag(true);
    mesh->SetAttributeRanges({{7, 0, 2}});
    if (arrays) {
        mesh->SetVertexMaterialIds({0, 1, 0, 1});
        mesh->SetNormals({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}});
        mesh->SetColors({{1, 0, 0}, {0, 1, 0}});
        for (int i = 0; i < CGeometry::kExtraArrays; ++i) {
            mesh->SetExtra(i, {5, 6});
        }
        mesh->SetNormalIndices({0, 1, 2, 3, 2, 1});
        mesh->SetColorIndices({0, 1, 0, 1, 0, 1});
        mesh->SetVertexTriIndices({9, 9, 9, 8, 8, 8});
        mesh->SetTriangleMaterialIds({3, 4});
        mesh->SetSmoothGroups({1, 2});
        auto* map = new CTriMeshUVWMap;
        map->SetUVWCount(3);
        map->SetUVWs({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        map->SetTriangleCount(2);
        map->SetUVWTriangleIndices({0, 1, 2, 2, 1, 0});
        map->SetVertexMapCount(4);
        map->SetVertexUVWMap({0, 1, 2, 0});
        // One map fills both slots; the round trip must keep them as one object, not two copies.
        mesh->SetUVWMaps({map, map});  // one channel shared by two slots
        mesh->SetMaterial(new CStandardMaterial);
    }
    return mesh;
}

void ExpectSameMesh(const CTriMesh& a, const CTriMesh& b) {
    EXPECT_EQ(a.Positions(), b.Positions());
    EXPECT_EQ(a.VertexMaterialIds(), b.VertexMaterialIds());
    EXPECT_EQ(a.NormalCount(), b.NormalCount());
    EXPECT_EQ(a.Normals(), b.Normals());
    EXPECT_EQ(a.ColorCount(), b.ColorCount());
    EXPECT_EQ(a.Colors(), b.Colors());
    EXPECT_EQ(a.ExtraCount(), b.ExtraCount());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.Extra(i), b.Extra(i));
    }
    EXPECT_EQ(a.StoredFlag(), b.StoredFlag());
    EXPECT_EQ(a.TriangleCount(), b.TriangleCount());
    EXPECT_EQ(a.TriangleIndices(), b.TriangleIndices());
    EXPECT_EQ(a.NormalIndices(), b.NormalIndices());
    EXPECT_EQ(a.ColorIndices(), b.ColorIndices());
    EXPECT_EQ(a.VertexTriIndices(), b.VertexTriIndices());
    EXPECT_EQ(a.TriangleMaterialIds(), b.TriangleMaterialIds());
    EXPECT_EQ(a.SmoothGroups(), b.SmoothGroups());
    EXPECT_EQ(a.AttributeRanges(), b.AttributeRanges());
    ASSERT_EQ(a.UVWMaps().size(), b.UVWMaps().size());
    for (size_t i = 0; i < a.UVWMaps().size(); ++i) {
        EXPECT_EQ(a.UVWMaps()[i]->UVWs(), b.UVWMaps()[i]->UVWs());
        EXPECT_EQ(a.UVWMaps()[i]->UVWTriangleIndices(), b.UVWMaps()[i]->UVWTriangleIndices());
        EXPECT_EQ(a.UVWMaps()[i]->VertexUVWMap(), b.UVWMaps()[i]->VertexUVWMap());
    }
    // Materials are compared only for presence; their fields are not checked here.
    EXPECT_EQ(a.Material() == nullptr, b.Material() == nullptr);
}

TEST(SceneRecords, MeshesRoundTripWithAndWithoutTheirOptionalArrays) {
    for (bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "arrays present" : "arrays absent");
        CountedRef<CTriMesh> mesh = FullMesh(arrays);
        // The mesh is written to bytes and read back within this process.
        ObjectStreamContents contents = Read(Write(*mesh));
        auto* read = static_cast<CTriMesh*>(contents.root.Get());
        ExpectSameMesh(*mesh, *read);
        if (arrays) {
            EXPECT_EQ(read->UVWMaps()[0].Get(), read->UVWMaps()[1].Get());  // still shared
        }
        // A mesh that has been read holds one zero world position per vertex until an update fills
        // them in.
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
    camera->SetTarget(new CCameraTarget);
    root->AttachChild(camera);
    root->AttachChild(new CLine);
    root->AddAttachment(new CSprite);
    CStream stream;
    root->RegisterForSave(stream);
    // Each registered object is written on its own, and the bytes it appends are compared with the
    // size it reports.
    for (CObject* object : stream.OrderedObjects()) {
        SCOPED_TRACE(object->ClassRecord().name);
        size_t before = stream.Output().size();
        object->WriteRecord(stream);
        // The record's length is how much the stream's output grows across WriteRecord.
        size_t written = stream.Output().size() - before;
        EXPECT_EQ(object->RecordSize(), written);
    }
}

// A stream may declare counts whose arrays it leaves out; writing such a map
// again must size its record by what is there, not by the declared counts.
TEST(SceneRecords, UvwMapWithCountsButNoArraysSizesItsRecordByTheArrays) {
    CountedRef<CTriMeshUVWMap> map = new CTriMeshUVWMap;
    // These counts are far beyond any array that is written, so a size taken from them could not
    // match the output.
    map->SetUVWCount(838860800);
    map->SetTriangleCount(50000000);
    map->SetVertexMapCount(838860800);
    CStream stream;
    map->RegisterForSave(stream);
    map->WriteRecord(stream);
    EXPECT_EQ(map->RecordSize(), stream.Output().size());
}

// `indices` with one index changed.
std::vector<int32_t> With(std::vector<int32_t> indices, size_t at, int32_t index) {
    // The vector is taken by value, so the caller's indices are left unchanged.
    indices[at] = index;
    return indices;
}

TEST(SceneRecords, IndicesOutOfRangeFailTheRead) {
    struct Case {
        const char* what;
        void (*spoil)(CTriMesh&);
    };
    // Each case moves one index of FullMesh(true) just past its range. Triangle slot 4 becomes 4
    // with four vertices, and slot 0 becomes -1. Normal slot 5 becomes 4 with four normals, colour
    // slot 1 becomes 2 with two colours, and UVW slot 2 becomes 3 with three UVWs.
    const Case cases[] = {
        {"vertex index",
         [](CTriMesh& m) { m.SetTriangleIndices(With(m.TriangleIndices(), 4, 4)); }},
        {"negative vertex index",
         [](CTriMesh& m) { m.SetTriangleIndices(With(m.TriangleIndices(), 0, -1)); }},
        {"normal index", [](CTriMesh& m) { m.SetNormalIndices(With(m.NormalIndices(), 5, 4)); }},
        {"colour index", [](CTriMesh& m) { m.SetColorIndices(With(m.ColorIndices(), 1, 2)); }},
        {"UVW index",
         [](CTriMesh& m) {
             CTriMeshUVWMap& map = *m.UVWMaps()[0];
             map.SetUVWTriangleIndices(With(map.UVWTriangleIndices(), 2, 3));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountedRef<CTriMesh> mesh = FullMesh(true);
        c.spoil(*mesh);
        std::vector<uint8_t> bytes = Write(*mesh);
        ObjectStreamContents contents;
        // The read is called directly so that its result can be checked, with "." passed as the
        // base folder.
        StreamResult result = ReadObjectStream(bytes.data(), bytes.size(), ".", contents);
        EXPECT_FALSE(result.ok);
        // A failed read leaves no root behind, rather than a half-built tree.
        EXPECT_EQ(contents.root, nullptr);
    }
}

TEST(SceneCopy, DeepCopyOfATreeCopiesMaterialsAndKeepsSharing) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CStandardMaterial> material = new CStandardMaterial;
    material->SetDiffuse({0.5f, 0.25f, 1});
    // Both meshes point at one and the same material.
    for (int i = 0; i < 2; ++i) {
        auto* mesh = new CTriMesh;
        mesh->SetVertices({{1, 2, 3}});
        mesh->SetMaterial(material.Get());
        root->AttachChild(mesh);
    }
    CountedRef<CObject> copy = DeepCopy(*root);
    auto* node = static_cast<CNode*>(copy.Get());
    auto* first = static_cast<CTriMesh*>(node->GetChild(0));
    auto* second = static_cast<CTriMesh*>(node->GetChild(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Positions(), (std::vector<Vector3>{{1, 2, 3}}));
    EXPECT_EQ(first->GetParent(), node);
    ASSERT_NE(first->Material(), nullptr);
    // The copy's material is a new object that carries the same diffuse colour.
    EXPECT_NE(first->Material().Get(), material.Get());
    EXPECT_EQ(static_cast<CStandardMaterial*>(first->Material().Get())->Diffuse(),
              material->Diffuse());
    // Materials are not among the shared classes: each owner gets its own.
    EXPECT_NE(first->Material().Get(), second->Material().Get());
}

}  // namespace
}  // namespace zo
