/*
 * Tests for the engine's object IDs, counted references, class records, object chains, search,
 * copying, child slots and class registry, all checked through their public calls. Most tests
 * build nodes that draw IDs from the one shared table returned by ObjectIds(), so they compare
 * live counts with a value taken at the start rather than with fixed numbers. The first two tests
 * use their own 8-slot tables, where every ID can be traced exactly. SearchTree builds one small
 * tree that the search and broadcast tests share, and RecordingData logs the values that
 * broadcasts deliver.
 */
#include "engine/Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ClassRegistry.h"
#include "engine/Control.h"
#include "engine/ControlData.h"
#include "engine/Controllers.h"
#include "engine/CustomData.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectIdTable.h"

namespace zo {
namespace {

TEST(ObjectIdTable, HandsOutConsecutiveIdsAndReusesOnlyAfterWrap) {
    ObjectIdTable table(8);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        // A new table of 8 has room for these four, so each optional returned by Acquire holds a
        // value and can be dereferenced.
        ids.push_back(*table.Acquire());
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 2, 3}));
    // A released ID is not handed out next: the table goes on from the last ID it gave and reaches
    // the freed one only after it wraps.
    table.Release(1);
    EXPECT_EQ(*table.Acquire(), 4u);  // 1 waits for the wrap
    EXPECT_EQ(*table.Acquire(), 5u);
    EXPECT_EQ(*table.Acquire(), 6u);
    EXPECT_EQ(*table.Acquire(), 7u);
    EXPECT_EQ(*table.Acquire(), 1u);  // wrapped past 7, 0 in use
    // After the wrap every one of the 8 IDs is in use, so the next Acquire returns an empty
    // optional instead of an ID.
    EXPECT_EQ(table.LiveCount(), 8u);
    EXPECT_FALSE(table.Acquire().has_value());
    table.Release(5);
    table.Release(5);  // a second release changes nothing
    // Only the first release of 5 counts, so the count goes from 8 to 7, not 6.
    EXPECT_EQ(table.LiveCount(), 7u);
    // With the table full, 5 is the only free ID, and the scan finds it.
    EXPECT_EQ(*table.Acquire(), 5u);
}

// Both tables get the same history: 0 to 2 taken, then 1 released. A batch request must return the
// same IDs in the same order as single calls would.
TEST(ObjectIdTable, ManyAtOnceAreTheIdsThatOneByOneWouldGive) {
    ObjectIdTable one(8);
    ObjectIdTable many(8);
    for (ObjectIdTable* table : {&one, &many}) {
        for (int i = 0; i < 3; ++i) {
            (void)table->Acquire();
        }
        table->Release(1);  // waits for the wrap in both
    }
    std::vector<uint32_t> oneByOne;
    while (auto id = one.Acquire()) {
        oneByOne.push_back(*id);
    }
    uint32_t ids[16] = {};
    // The return value is the number of IDs actually taken. Here that is 6, even though the buffer
    // has room for 16.
    uint32_t taken = many.AcquireMany(ids, 16);  // more than are free
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + taken), oneByOne);
    EXPECT_EQ(oneByOne, (std::vector<uint32_t>{3, 4, 5, 6, 7, 1}));
    // The table is now full, so a request for four takes none and returns zero.
    EXPECT_EQ(many.AcquireMany(ids, 4), 0u);

    const uint32_t freed[] = {4, 6, 6, 9};  // twice, and one past the table
    many.ReleaseMany(freed, 4);
    // From {4, 6, 6, 9}, only 4 and the first 6 free a slot. The repeated 6 and the out-of-range 9
    // are ignored, so the count falls from 8 to 6.
    EXPECT_EQ(many.LiveCount(), 6u);
    EXPECT_FALSE(many.InUse(4));
    EXPECT_FALSE(many.InUse(6));
    EXPECT_TRUE(many.InUse(5));
}

// A reader takes the IDs of its objects in groups and frees those of a graph
// that falls in groups; what the table says must stay as if it went one by one
// once each scope has closed.
TEST(ObjectIdTable, BatchesHandOutInOrderAndGiveBackWhatTheyDidNotUse) {
    // The shared table also counts objects made elsewhere in the process, so the checks below are
    // relative to this start value.
    const uint32_t liveBefore = ObjectIds().LiveCount();
    std::vector<uint32_t> made;
    {
        ObjectIdBatch batch(1000);
        // This vector is declared after the batch, so it is destroyed first: the nodes free their
        // IDs before the batch closes and returns what it did not use.
        std::vector<CountedRef<CNode>> nodes;
        for (int i = 0; i < 600; ++i) {  // more than one group, fewer than asked for
            nodes.emplace_back(new CNode);
            made.push_back(nodes.back()->ObjectId());
        }
        // Each ID must be exactly one above the one before, with no gap where the batch moves from
        // one group to the next.
        for (size_t i = 1; i < made.size(); ++i) {
            ASSERT_EQ(made[i], made[i - 1] + 1) << "object " << i;
        }
        {
            ObjectIdBatch inner(2);  // nested: the innermost gives
            CountedRef<CNode> a = new CNode;
            CountedRef<CNode> b = new CNode;
            // The inner batch starts past made.back() + 1, because the outer batch still holds
            // that ID for its next object.
            EXPECT_GT(a->ObjectId(), made.back() + 1);
            EXPECT_EQ(b->ObjectId(), a->ObjectId() + 1);
        }
        nodes.emplace_back(new CNode);  // the outer batch goes on where it was
        EXPECT_EQ(nodes.back()->ObjectId(), made.back() + 1);
        made.push_back(nodes.back()->ObjectId());
        // The outer batch holds IDs it has not handed out yet, so the live count is more than the
        // 601 nodes made inside it.
        EXPECT_GT(ObjectIds().LiveCount(), liveBefore + 601);  // the group's rest is held
    }
    // The nodes and the batch are gone now, so the count returns exactly to where it started and
    // none of the batch's IDs stay taken.
    EXPECT_EQ(ObjectIds().LiveCount(), liveBefore);
    for (uint32_t id : made) {
        EXPECT_FALSE(ObjectIds().InUse(id));
    }

    // Outside any batch, an object takes the next ID as ever.
    CountedRef<CNode> after = new CNode;
    // The table's position has moved past the batch's IDs, so the next plain object gets a higher
    // ID.
    EXPECT_GT(after->ObjectId(), made.back());
}

TEST(ObjectIdTable, IdsFreedInAReleaseScopeStayTakenUntilItCloses) {
    const uint32_t liveBefore = ObjectIds().LiveCount();
    std::vector<uint32_t> ids;
    {
        // While this scope is open, deleting an object does not return its ID to the table.
        ObjectIdReleaseScope scope;
        {
            ObjectIdReleaseScope nested;     // only the outermost frees
            for (int i = 0; i < 300; ++i) {  // more than one group's room
                auto* node = new CNode;
                ids.push_back(node->ObjectId());
                // This node is deleted inside the scopes, so its ID is only queued for release.
                delete node;
            }
        }
        // The nested scope has closed, but the outer one still holds every queued ID.
        EXPECT_TRUE(ObjectIds().InUse(ids.back()));
    }
    // When the outermost scope closes, all 300 queued IDs are freed together.
    for (uint32_t id : ids) {
        EXPECT_FALSE(ObjectIds().InUse(id));
    }
    EXPECT_EQ(ObjectIds().LiveCount(), liveBefore);
}

TEST(CObject, ConsecutiveObjectsGetConsecutiveIdsAndFreeTheirIdOnDestruction) {
    auto* first = new CNode;
    auto* second = new CNode;
    EXPECT_EQ(second->ObjectId(), first->ObjectId() + 1);
    uint32_t freed = first->ObjectId();
    // The count is taken while both nodes are alive, so deleting one must lower it by exactly one.
    uint32_t live = ObjectIds().LiveCount();
    delete first;
    EXPECT_FALSE(ObjectIds().InUse(freed));
    EXPECT_EQ(ObjectIds().LiveCount(), live - 1);
    auto* third = new CNode;
    // As with a table of its own, the freed ID waits for the wrap, and the next ID follows on from
    // the last one given.
    EXPECT_EQ(third->ObjectId(), second->ObjectId() + 1);  // not the freed one
    delete second;
    delete third;
}

TEST(CObject, ConstructionFailsCleanlyWhenEveryIdIsInUse) {
    CountedRef<CNode> original = new CNode;
    std::vector<uint32_t> taken;
    // This takes every free ID in the shared table, while original keeps the one it already has.
    while (auto id = ObjectIds().Acquire()) {
        taken.push_back(*id);
    }
    // With no ID free, every creation path (NewObject, CreateCopy, DeepCopy) returns null instead
    // of an object.
    EXPECT_EQ(NewObject<CNode>(), nullptr);
    EXPECT_EQ(original->CreateCopy(), nullptr);
    EXPECT_EQ(DeepCopy(*original), nullptr);
    // The IDs are given back so that later objects, and later tests, can be created again.
    for (uint32_t id : taken) {
        ObjectIds().Release(id);
    }
    CountedRef<CObject> later = NewObject<CNode>();
    EXPECT_NE(later, nullptr);
}

TEST(CountedRef, CountsAssignmentsAndDestroysAtZero) {
    auto* node = new CNode;
    uint32_t id = node->ObjectId();
    {
        CountedRef<CNode> a = node;
        EXPECT_EQ(node->ReferenceCount(), 1u);
        a = node;  // the object already held
        EXPECT_EQ(node->ReferenceCount(), 1u);
        a = a;  // self-assignment
        EXPECT_EQ(node->ReferenceCount(), 1u);
        // A reference of base type shares the object's single count with the derived-type
        // reference.
        CountedRef<CObject> b = a;
        EXPECT_EQ(node->ReferenceCount(), 2u);
        b = nullptr;
        EXPECT_EQ(node->ReferenceCount(), 1u);
        EXPECT_TRUE(ObjectIds().InUse(id));
    }
    EXPECT_FALSE(ObjectIds().InUse(id));  // destroyed with the last reference
}

TEST(CountedRef, AssigningAnObjectKeptAliveOnlyByTheOldTargetIsSafe) {
    CountedRef<CNode> parent = new CNode;
    auto* child = new CNode;
    parent->AttachChild(child);
    // ref holds the parent through its base type, so the assignment below is the only thing that
    // reaches the child.
    CountedRef<CSpatial> ref = parent.Get();
    parent = nullptr;
    // The parent's only reference goes, and with it the child's only one,
    // unless the new target is counted before the old one is released.
    ref = ref->IsDerivedFrom(CNode::kClass) ? static_cast<CNode*>(ref.Get())->GetChild(0) : nullptr;
    ASSERT_NE(ref, nullptr);
    // Only ref holds the child now, so its count is 1.
    EXPECT_EQ(ref->ReferenceCount(), 1u);
    EXPECT_EQ(ref->GetParent(), nullptr);  // the dead parent is forgotten
}

TEST(CObject, ClassTestsFollowTheClassTree) {
    struct Case {
        const CObject* object;
        const RuntimeClass* classRecord;
        bool exactly;
        bool derived;
    };
    CountedRef<CObject> mesh = new CTriMesh;
    CountedRef<CObject> boneMesh = new CBoneMesh;
    CountedRef<CObject> modifier = new CModifier;
    // IsExactly holds only for an object's own class, while IsDerivedFrom holds for that class and
    // each ancestor. So a CBoneMesh counts as a CTriMesh but is not exactly one, and a CModifier
    // is a CControl but not a CSpatial.
    const Case cases[] = {
        {mesh, &CTriMesh::kClass, true, true},      {mesh, &CGeometry::kClass, false, true},
        {mesh, &CSpatial::kClass, false, true},     {mesh, &CObject::kClass, false, true},
        {mesh, &CNode::kClass, false, false},       {boneMesh, &CTriMesh::kClass, false, true},
        {mesh, &CBoneMesh::kClass, false, false},   {modifier, &CControl::kClass, false, true},
        {modifier, &CModifier::kClass, true, true}, {modifier, &CSpatial::kClass, false, false},
    };
    for (const Case& c : cases) {
        // Each failure message names both classes, so the failing case can be told apart.
        SCOPED_TRACE(std::string(c.object->ClassRecord().name) + " vs " + c.classRecord->name);
        EXPECT_EQ(c.object->IsExactly(*c.classRecord), c.exactly);
        EXPECT_EQ(c.object->IsDerivedFrom(*c.classRecord), c.derived);
    }
}

TEST(CObject, NameAndMemorySize) {
    CountedRef<CObject> object = new CNode;
    EXPECT_EQ(object->GetName(), nullptr);
    // A nameless node reports a base size of 32 bytes.
    EXPECT_EQ(object->MemorySize(), 32u);
    std::string name = "body";
    object->SetName(name.c_str());
    name[0] = 'X';  // the object keeps its own copy
    EXPECT_STREQ(object->GetName(), "body");
    // The stored name adds its length plus one terminating byte: 32 + 4 + 1 for "body".
    EXPECT_EQ(object->MemorySize(), 32u + 4 + 1);
    object->SetName(static_cast<const char*>(nullptr));
    EXPECT_EQ(object->GetName(), nullptr);
}

TEST(CObject, CopyConstructionCopiesTheNameOnly) {
    CountedRef<CNode> original = new CNode;
    original->SetName("head");
    original->AttachController(new CKeyframeControl);
    // The copy is of the same exact class and gets its own new ID.
    CountedRef<CObject> copy = original->CreateCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsExactly(CNode::kClass));
    EXPECT_STREQ(copy->GetName(), "head");
    EXPECT_NE(copy->ObjectId(), original->ObjectId());
    // Controllers are not carried over by CreateCopy.
    EXPECT_EQ(copy->GetController(), nullptr);
    // The only count on the copy comes from the reference that received it.
    EXPECT_EQ(copy->ReferenceCount(), 1u);
    EXPECT_EQ(CountedRef<CObject>(new CSpatial)->CreateCopy(), nullptr);   // abstract
    EXPECT_EQ(CountedRef<CObject>(new CBoneMesh)->CreateCopy(), nullptr);  // no factory
}

TEST(CObject, AttachControllerFollowsTheChainRules) {
    CountedRef<CNode> node = new CNode;
    // A null controller is rejected.
    EXPECT_FALSE(node->AttachController(nullptr));

    CountedRef<CControl> first = new CKeyframeControl;
    ASSERT_TRUE(node->AttachController(first));
    EXPECT_EQ(node->GetController(), first);
    EXPECT_EQ(first->GetTarget(), node);
    EXPECT_FALSE(node->AttachController(first));  // already has a target
    CountedRef<CNode> other = new CNode;
    // A controller that already has a target can't be attached to a second node either.
    EXPECT_FALSE(other->AttachController(first));

    // A controller that brings a chain: every element gets the target, and
    // the chain goes behind the last controller.
    CountedRef<CControl> second = new CMorphControl;
    CountedRef<CControl> third = new CLightControl;
    second->SetNext(third);
    // Attaching the head of a chain links the whole chain after first and sets the target on every
    // element.
    ASSERT_TRUE(node->AttachController(second));
    EXPECT_EQ(first->GetNext(), second);
    EXPECT_EQ(second->GetNext(), third);
    EXPECT_EQ(third->GetTarget(), node);

    CountedRef<CControl> fourth = new CKeyframeControl;
    ASSERT_TRUE(node->AttachController(fourth));
    // A later controller goes behind the last element of the whole chain, which is now third.
    EXPECT_EQ(third->GetNext(), fourth);
}

TEST(CObject, AttachModifierAppendsBehindTheLastModifierAndKeepsWhatFollowed) {
    CountedRef<CNode> node = new CNode;
    CountedRef<CModifier> first = new CModifier;
    CountedRef<CControl> plain = new CKeyframeControl;
    first->SetNext(plain);  // the modifier chain ends before `plain`
    ASSERT_TRUE(node->AttachModifier(first));
    // The plain controller that followed the modifier gets the node as its target too.
    EXPECT_EQ(plain->GetTarget(), node);

    CountedRef<CModifier> second = new CModifier;
    ASSERT_TRUE(node->AttachModifier(second));
    EXPECT_EQ(first->GetNext(), second);
    // The new modifier is placed between the last modifier and the plain controller, so the
    // controller stays at the end.
    EXPECT_EQ(second->GetNext(), plain);
    // A modifier that is already attached is rejected.
    EXPECT_FALSE(node->AttachModifier(second));
    EXPECT_FALSE(node->AttachModifier(nullptr));
}

TEST(CObject, AttachCustomDataBuildsAChain) {
    CountedRef<CNode> node = new CNode;
    EXPECT_FALSE(node->AttachCustomData(nullptr));
    CountedRef<CCustomData> a = new CAuthorInfo;
    CountedRef<CCustomData> b = new CRawData;
    ASSERT_TRUE(node->AttachCustomData(a));
    ASSERT_TRUE(node->AttachCustomData(b));
    // The first data attached stays at the head of the chain, and later data follows it.
    EXPECT_EQ(node->GetCustomData(), a);
    EXPECT_EQ(a->GetNext(), b);
    EXPECT_FALSE(node->AttachCustomData(a));  // would close the chain into a loop
}

TEST(CObject, DestroyedTargetIsClearedFromControllersThatOutliveIt) {
    CountedRef<CControl> controller = new CKeyframeControl;
    {
        CountedRef<CNode> node = new CNode;
        node->AttachController(controller);
    }
    // When the node is destroyed, the controller that outlives it has its target cleared.
    EXPECT_EQ(controller->GetTarget(), nullptr);
}

// A tree used by the search tests:
//   root (CNode "root")
//     controller: keyframe "k1" -> morph "m1"
//     custom data: author "info"
//     child 0: CNode "arm"  (controller: keyframe "k2")
//     child 1: empty
//     child 2: CTriMesh "hand"
struct SearchTree {
    // Slot 1 is never set, so it stays empty as drawn above. The search tests rely on slot order
    // being 0, then 2.
    SearchTree() {
        root->SetName("root");
        auto* k1 = new CKeyframeControl;
        k1->SetName("k1");
        auto* m1 = new CMorphControl;
        m1->SetName("m1");
        k1->SetNext(m1);
        root->AttachController(k1);
        auto* info = new CAuthorInfo;
        info->SetName("info");
        root->AttachCustomData(info);
        arm->SetName("arm");
        auto* k2 = new CKeyframeControl;
        k2->SetName("k2");
        arm->AttachController(k2);
        hand->SetName("hand");
        root->SetChild(0, arm);
        root->SetChild(2, hand);
    }
    // A nameless object is written as "(null)", so whole lists of names can be compared with ==.
    static std::vector<std::string> Names(const std::vector<CObject*>& objects) {
        std::vector<std::string> names;
        for (const CObject* object : objects) {
            names.push_back(object->GetName() ? object->GetName() : "(null)");
        }
        return names;
    }
    // These members are set up before the constructor body runs, so root, arm and hand exist when
    // it names and links them.
    CountedRef<CNode> root = new CNode;
    CountedRef<CNode> arm = new CNode;
    CountedRef<CTriMesh> hand = new CTriMesh;
};

TEST(CObject, FindObjectByClassOnlyTakesTheFirstInSearchOrder) {
    SearchTree tree;
    struct Case {
        const RuntimeClass* classRecord;
        bool derived;
        const char* expected;
    };
    // The search visits the object itself first, then its controller chain in order, then its
    // custom data, then each child in slot order, searching each child the same way.
    const Case cases[] = {
        {&CNode::kClass, false, "root"},  // the object itself first
        {&CKeyframeControl::kClass, false, "k1"},
        {&CMorphControl::kClass, false, "m1"},
        {&CControl::kClass, true, "k1"},
        {&CControl::kClass, false, nullptr},  // abstract: nothing is exactly of it
        {&CCustomData::kClass, true, "info"},
        {&CGeometry::kClass, true, "hand"},
        {&CSpatial::kClass, true, "root"},
        {&CLight::kClass, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classRecord->name);
        // A null name matches any name. The flag picks IsDerivedFrom over IsExactly.
        CObject* found = tree.root->FindObject(nullptr, c.classRecord, c.derived);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->GetName(), c.expected);
        }
    }
}

TEST(CObject, FindByNameAndFindAllVisitInSearchOrder) {
    SearchTree tree;
    // k2 is found inside arm's controller chain, one level below root.
    EXPECT_EQ(tree.root->FindObject("k2", nullptr, false)->ObjectId(),
              tree.arm->GetController()->ObjectId());
    EXPECT_EQ(tree.root->FindObject("K2", nullptr, false), nullptr);  // case-sensitive
    // Both the name and the class must match: "hand" is a CTriMesh, not a CNode, so nothing is
    // found.
    EXPECT_EQ(tree.root->FindObject("hand", &CNode::kClass, true), nullptr);

    std::vector<CObject*> all;
    // With no name and no class, every object is collected, in the same order the first-match
    // search uses.
    tree.root->FindAllObjects(nullptr, nullptr, false, all);
    EXPECT_EQ(SearchTree::Names(all),
              (std::vector<std::string>{"root", "k1", "m1", "info", "arm", "k2", "hand"}));
    std::vector<CObject*> keyframes;
    tree.root->FindAllObjects(nullptr, &CKeyframeControl::kClass, false, keyframes);
    EXPECT_EQ(SearchTree::Names(keyframes), (std::vector<std::string>{"k1", "k2"}));
}

// Records what the broadcasts bring, to see that they reach every object.
class RecordingData : public CCustomData {
public:
    // Each override records the value and then calls the base, so recording does not change how
    // the broadcast moves on.
    void BroadcastFirst(uint32_t value) override {
        first.push_back(value);
        CCustomData::BroadcastFirst(value);
    }
    void BroadcastSecond(uint32_t value) override {
        second.push_back(value);
        CCustomData::BroadcastSecond(value);
    }
    std::vector<uint32_t> first;
    std::vector<uint32_t> second;
};

TEST(CObject, BroadcastsReachEveryReferencedObject) {
    SearchTree tree;
    CountedRef<RecordingData> onMesh = new RecordingData;
    CountedRef<RecordingData> onController = new RecordingData;
    tree.hand->AttachCustomData(onMesh);
    // This data can only be reached through arm's controller, so receiving the value shows that
    // broadcasts go through controller chains too.
    tree.arm->GetController()->AttachCustomData(onController);
    tree.root->BroadcastFirst(7);
    tree.root->BroadcastSecond(9);
    EXPECT_EQ(onMesh->first, std::vector<uint32_t>{7});
    EXPECT_EQ(onMesh->second, std::vector<uint32_t>{9});
    EXPECT_EQ(onController->first, std::vector<uint32_t>{7});
}

TEST(CObject, DeepCopyCopiesSharedObjectsOncePerCopy) {
    // Two groups share one mesh (a class whose objects may be shared) and one
    // author record (a class that is copied each time it is reached).
    CountedRef<CNode> root = new CNode;
    CountedRef<CNode> left = new CNode;
    CountedRef<CNode> right = new CNode;
    CountedRef<CTriMesh> mesh = new CTriMesh;
    CountedRef<CAuthorInfo> author = new CAuthorInfo;
    mesh->SetName("mesh");
    root->AttachChild(left);
    root->AttachChild(right);
    left->AttachChild(mesh);
    right->AttachChild(mesh);
    left->AttachCustomData(author);
    right->AttachCustomData(author);
    auto* keyframe = new CKeyframeControl;
    keyframe->SetNext(new CMorphControl);
    mesh->AttachController(keyframe);

    // DeepCopy returns a fresh root. Every object below it is copied, and the originals keep their
    // own links.
    CountedRef<CObject> copy = DeepCopy(*root);
    ASSERT_NE(copy, nullptr);
    auto* rootCopy = static_cast<CNode*>(copy.Get());
    auto* leftCopy = static_cast<CNode*>(rootCopy->GetChild(0));
    auto* rightCopy = static_cast<CNode*>(rootCopy->GetChild(1));
    ASSERT_NE(leftCopy, nullptr);
    ASSERT_NE(rightCopy, nullptr);
    EXPECT_NE(leftCopy, left.Get());
    CSpatial* meshCopy = leftCopy->GetChild(0);
    ASSERT_NE(meshCopy, nullptr);
    EXPECT_NE(meshCopy, mesh.Get());
    // Both copied groups share one mesh copy, just as the originals shared one mesh. Its count of
    // 2 comes from the two child slots.
    EXPECT_EQ(rightCopy->GetChild(0), meshCopy);
    EXPECT_STREQ(meshCopy->GetName(), "mesh");
    EXPECT_EQ(meshCopy->ReferenceCount(), 2u);
    // The author record is copied each time it is reached, so each group gets a record of its own,
    // and neither is the original.
    EXPECT_NE(leftCopy->GetCustomData(), rightCopy->GetCustomData());
    EXPECT_NE(leftCopy->GetCustomData(), author.Get());

    // The controller chain is copied and its copies aim at the copied mesh.
    CControl* controllerCopy = meshCopy->GetController();
    ASSERT_NE(controllerCopy, nullptr);
    EXPECT_NE(controllerCopy, keyframe);
    // Each controller in the copied chain is aimed at the mesh copy, not at the original mesh.
    EXPECT_EQ(controllerCopy->GetTarget(), meshCopy);
    ASSERT_NE(controllerCopy->GetNext(), nullptr);
    EXPECT_TRUE(controllerCopy->GetNext()->IsExactly(CMorphControl::kClass));
    EXPECT_EQ(controllerCopy->GetNext()->GetTarget(), meshCopy);
    EXPECT_EQ(mesh->GetController(), keyframe);  // the original is untouched
}

TEST(CNode, ChildSlotsFollowTheAttachAndDetachRules) {
    CountedRef<CNode> node = new CNode;
    EXPECT_FALSE(node->AttachChild(nullptr));
    CountedRef<CSpatial> a = new CCameraTarget;
    CountedRef<CSpatial> b = new CCameraTarget;
    CountedRef<CSpatial> c = new CCameraTarget;
    ASSERT_TRUE(node->AttachChild(a));
    // The first attach grows the slot array by two, which leaves one free slot. After a, b and c,
    // the array has 4 slots.
    EXPECT_EQ(node->ChildCount(), 2u);  // grew by two slots
    ASSERT_TRUE(node->AttachChild(b));
    ASSERT_TRUE(node->AttachChild(c));
    EXPECT_EQ(node->ChildCount(), 4u);
    EXPECT_EQ(c->GetParent(), node);
    EXPECT_TRUE(node->DetachChild(b));
    EXPECT_EQ(b->GetParent(), nullptr);
    // Detaching b empties slot 1 without moving c down.
    EXPECT_EQ(node->GetChild(1), nullptr);
    // b is no longer a child, so detaching it again fails.
    EXPECT_FALSE(node->DetachChild(b));
    // SetChild returns the slot's previous occupant and clears that object's parent.
    CountedRef<CSpatial> previous = node->SetChild(0, b);
    EXPECT_EQ(previous, a);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), node);
}

TEST(ClassRegistry, HoldsEveryClassOfTheTree) {
    const RuntimeClass* creatable[] = {&CImage::kClass,
                                       &CAuthorInfo::kClass,
                                       &CRawData::kClass,
                                       &CConnectData::kClass,
                                       &CEditNormalData::kClass,
                                       &CKeyframeControl::kClass,
                                       &CMorphControl::kClass,
                                       &CBoneSkinControl::kClass,
                                       &CSkinBoneControl::kClass,
                                       &CMeshSelControl::kClass,
                                       &CEditNormalControl::kClass,
                                       &CConnectControl::kClass,
                                       &CAnmImageControl::kClass,
                                       &CLightControl::kClass,
                                       &CSprite::kClass,
                                       &CAnmImage::kClass,
                                       &CTextureMap::kClass,
                                       &CStandardMaterial::kClass,
                                       &CMultiMaterial::kClass,
                                       &CBlendMaterial::kClass,
                                       &CNode::kClass,
                                       &CTriMesh::kClass,
                                       &CLine::kClass,
                                       &CCircle::kClass,
                                       &CRectangle::kClass,
                                       &CTriMeshUVWMap::kClass,
                                       &CPointLight::kClass,
                                       &CCamera::kClass,
                                       &CCameraTarget::kClass};
    const RuntimeClass* abstract[] = {
        &CObject::kClass,       &CCustomData::kClass,  &CControl::kClass,  &CModifier::kClass,
        &CMaterialBase::kClass, &CTexture::kClass,     &CMultiTex::kClass, &CBlendTex::kClass,
        &CMaterial::kClass,     &CRenderState::kClass, &CSpatial::kClass,  &CGeometry::kClass,
        &CShape::kClass,        &CLight::kClass};
    // The abstract classes' factories are given a stream over 64 zero bytes.
    std::vector<uint8_t> bytes(64, 0);
    for (const RuntimeClass* c : creatable) {
        EXPECT_NE(FindClassFactory(c->name), nullptr) << c->name;
        // Each creatable class has a real factory, not the shared CreateNoObject.
        EXPECT_NE(FindClassFactory(c->name), &CreateNoObject) << c->name;
    }
    for (const RuntimeClass* c : abstract) {
        ClassFactory factory = FindClassFactory(c->name);
        ASSERT_NE(factory, nullptr) << c->name;
        CStream stream(bytes.data(), bytes.size(), ".");
        // Abstract classes are still registered, but their factory returns null even when it is
        // given a stream.
        EXPECT_EQ(factory(stream), nullptr) << c->name;
    }
    // CBoneMesh is not registered, and lookup is case-sensitive, so "cnode" does not find CNode.
    EXPECT_EQ(FindClassFactory("CBoneMesh"), nullptr);
    EXPECT_EQ(FindClassFactory("cnode"), nullptr);
}

// A factory that makes nothing. It gives the registry a second, distinct function address to
// compare.
CObject* MakeNothing(CStream&) {
    return nullptr;
}

TEST(ClassRegistry, RegisteringANameAgainReplacesItsFactory) {
    RegisterClass("CTestOnlyClass", &ReadNewObject<CNode>);
    EXPECT_EQ(FindClassFactory("CTestOnlyClass"), &ReadNewObject<CNode>);
    // Registering a name that is already there replaces its factory instead of adding a second
    // entry.
    RegisterClass("CTestOnlyClass", &MakeNothing);
    EXPECT_EQ(FindClassFactory("CTestOnlyClass"), &MakeNothing);
}

}  // namespace
}  // namespace zo
