/*
 * Tests for the object stream: they check CStream's primitive reads and writes, then whole streams
 * written with WriteObjectStream and read with ReadObjectStream, either from live objects or from
 * bytes built by hand with StreamBytes. Some tests trace single rules of the reader: the version
 * 1.00 layout, shared objects, null names, dangling or duplicate links, controller targets,
 * records replaced by existing objects, and failing input that must leave no live objects behind.
 * Two tests compare the exact bytes and the described records with files kept under
 * engine/testdata, which ZO_UPDATE_STREAM_FILES rewrites. StartObjectIdsAt must run before the
 * objects of such a test are made, since link IDs come from object IDs.
 */
#include "engine/ObjectStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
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
#include "engine/Stream.h"
#include "engine/StreamTestBytes.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

using test::StreamBytes;

// Reads with folder "." and the default arguments, so contents.records is filled. A failed read is
// reported as a test failure, and the empty contents are still returned to the caller.
ObjectStreamContents Read(const std::vector<uint8_t>& bytes) {
    ObjectStreamContents contents;
    StreamResult result = ReadObjectStream(bytes.data(), bytes.size(), ".", contents);
    EXPECT_TRUE(result.ok) << result.error;
    return contents;
}

// Each call writes into a new empty vector. Writing also renames the root and any thumbnail as a
// side effect.
std::vector<uint8_t> Write(CObject& root, CImage* thumbnail = nullptr) {
    std::vector<uint8_t> bytes;
    StreamResult result = WriteObjectStream(root, thumbnail, bytes);
    EXPECT_TRUE(result.ok) << result.error;
    return bytes;
}

TEST(CStream, PrimitivesRoundTripLittleEndian) {
    CStream out;
    out.WriteBool(true);
    out.WriteBool(false);
    out.WriteU16(0xBEEF);
    out.WriteI32(-2);
    out.WriteU32(0x01020304);
    out.WriteFloat(1.5f);
    out.WriteString("abc");
    out.WriteString(static_cast<const char*>(nullptr));
    out.WriteString(std::optional<std::string>(""));
    out.WritePresence(true);
    Matrix4 matrix = Matrix4::Identity();
    matrix.m[3][0] = 7.0f;
    out.WriteMatrix(matrix);
    const std::vector<uint8_t>& bytes = out.Output();
    // Two bools of 1 byte each, then u16 2, i32 4, u32 4, float 4, "abc" 4+3, the null string 4,
    // the empty string 4, presence 4, and 16 floats of the matrix 64.
    ASSERT_EQ(bytes.size(), 1u + 1 + 2 + 4 + 4 + 4 + 7 + 4 + 4 + 4 + 64);
    // Bytes 0 and 1 are the bools, so the u16 0xBEEF begins at byte 2, low byte first; the u32
    // begins at byte 8 after the 4-byte i32.
    EXPECT_EQ(bytes[2], 0xEF);
    EXPECT_EQ(bytes[3], 0xBE);
    EXPECT_EQ(bytes[8], 0x04);  // lowest byte first

    CStream in(bytes.data(), bytes.size(), ".");
    bool b1 = false, b2 = true, present = false;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0;
    std::optional<std::string> s1, s2, s3;
    Matrix4 m;
    // The reads follow the order of the writes, and && stops at the first read that fails.
    ASSERT_TRUE(in.ReadBool(b1) && in.ReadBool(b2) && in.ReadU16(u16) && in.ReadI32(i32) &&
                in.ReadU32(u32) && in.ReadFloat(f) && in.ReadString(s1) && in.ReadString(s2) &&
                in.ReadString(s3) && in.ReadPresence(present) && in.ReadMatrix(m));
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u32, 0x01020304u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(s1, "abc");
    EXPECT_FALSE(s2.has_value());  // null and empty both come back null
    EXPECT_FALSE(s3.has_value());
    EXPECT_TRUE(present);
    EXPECT_EQ(m, matrix);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_FALSE(in.Failed());
}

// Each case must fail, mark the stream failed, and give an error text; afterwards even a zero-byte
// read fails.
TEST(CStream, ReadsNeverPassTheEndAndFailForGood) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<bool(CStream&)> read;
    };
    const Case cases[] = {
        {"u32 from 3 bytes",
         {1, 2, 3},
         [](CStream& s) {
             uint32_t v;
             return s.ReadU32(v);
         }},
        {"string longer than the rest", StreamBytes().U32(5).Str("").bytes,
         [](CStream& s) {
             std::optional<std::string> v;
             return s.ReadString(v);
         }},
        {"count of 4-byte elements beyond the rest", StreamBytes().I32(3).U32(0).U32(0).bytes,
         [](CStream& s) {
             int32_t n;
             return s.ReadCount(n, 4);
         }},
        {"huge count", StreamBytes().I32(0x7FFFFFFF).bytes,
         [](CStream& s) {
             int32_t n;
             return s.ReadCount(n, 12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStream stream(c.bytes.data(), c.bytes.size(), ".");
        EXPECT_FALSE(c.read(stream));
        EXPECT_TRUE(stream.Failed());
        EXPECT_FALSE(stream.Error().empty());
        uint8_t byte = 0xFF;
        EXPECT_FALSE(stream.ReadBytes(&byte, 0));  // failed streams stay failed
    }
    // Negative counts and string lengths mean empty, and read nothing more.
    std::vector<uint8_t> negative = StreamBytes().I32(-4).I32(-1).bytes;
    CStream stream(negative.data(), negative.size(), ".");
    int32_t count = 99;
    std::optional<std::string> text = "x";
    // -4 reads as a count of 0 and succeeds; the next word, -1, reads as a string length and gives
    // null.
    EXPECT_TRUE(stream.ReadCount(count, 4));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(stream.ReadString(text));
    EXPECT_FALSE(text.has_value());
}

// The writer's framing must match a header built with the same IDs: link IDs are object IDs plus
// 1, and there are 2 records because neither object references anything.
TEST(ObjectStream, WritesTheFramingAndReadsItBack) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CImage> thumbnail = new CImage;
    std::vector<uint8_t> bytes = Write(*root, thumbnail);
    StreamBytes expected;
    expected.Header(1, 1, {root->ObjectId() + 1, thumbnail->ObjectId() + 1}, 2);
    // expected holds only the header, so only that prefix of the output is compared; the records
    // follow it.
    ASSERT_GT(bytes.size(), expected.bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.bytes.size()),
              expected.bytes);
    EXPECT_STREQ(root->GetName(), "_PelluxRoot");
    EXPECT_STREQ(thumbnail->GetName(), "_PelluxThumbnail");

    ObjectStreamContents contents = Read(bytes);
    ASSERT_NE(contents.root, nullptr);
    EXPECT_TRUE(contents.root->IsExactly(CNode::kClass));
    EXPECT_STREQ(contents.root->GetName(), "_PelluxRoot");
    ASSERT_NE(contents.thumbnail, nullptr);
    EXPECT_STREQ(contents.thumbnail->GetName(), "_PelluxThumbnail");
    EXPECT_EQ(contents.majorVersion, 1u);
    EXPECT_EQ(contents.minorVersion, 1u);
}

TEST(ObjectStream, ReadsAVersion100Stream) {
    // Version 1.00: each CObject part holds the own ID, the name and the
    // controller, without modifier and custom-data links.
    StreamBytes stream;
    // One top-level link (10) and three records; the false passed to each ObjectPart selects the
    // 1.00 layout of the CObject part.
    stream.Header(1, 0, {10}, 3);
    stream.ObjectPart("CNode", 10, "body", 20, false).NodeParts({30});
    stream.ObjectPart("CKeyframeControl", 20, "", 0, false).ControlPart(10, 0).KeyframePart();
    stream.ObjectPart("CNode", 30, "arm", 0, false).NodeParts({});
    // A later identification text is accepted; the numbers give the version.
    const char later[] = "ZoPellux Version 1.00";
    // Offset 4 skips the string's length word. The 21 characters replace the text in place, so
    // every length and offset after them stays the same.
    std::copy(later, later + 21, stream.bytes.begin() + 4);

    ObjectStreamContents contents = Read(stream.bytes);
    ASSERT_NE(contents.root, nullptr);
    EXPECT_EQ(contents.minorVersion, 0u);
    auto* body = static_cast<CNode*>(contents.root.Get());
    EXPECT_STREQ(body->GetName(), "body");
    ASSERT_NE(body->GetController(), nullptr);
    EXPECT_TRUE(body->GetController()->IsExactly(CKeyframeControl::kClass));
    // The controller's record names node 10 as its target, and node 10 holds it as its controller,
    // so the reader keeps the target.
    EXPECT_EQ(body->GetController()->GetTarget(), body);
    // The controller's name was written empty and comes back null.
    EXPECT_EQ(body->GetController()->GetName(), nullptr);
    EXPECT_EQ(body->GetController()->RepeatType(), 1);
    EXPECT_EQ(body->GetController()->MaxTime(), 2.0f);
    EXPECT_EQ(body->GetModifier(), nullptr);
    EXPECT_EQ(body->GetCustomData(), nullptr);
    // Child link 30 resolves to the third record, and linking sets that child's parent back to the
    // root.
    ASSERT_EQ(body->ChildCount(), 1u);
    ASSERT_NE(body->GetChild(0), nullptr);
    EXPECT_STREQ(body->GetChild(0)->GetName(), "arm");
    EXPECT_EQ(body->GetChild(0)->GetParent(), body);
}

TEST(ObjectStream, ASharedObjectIsWrittenOnceAndSharedAfterReading) {
    CountedRef<CNode> root = new CNode;
    CountedRef<CNode> left = new CNode;
    CountedRef<CNode> right = new CNode;
    CountedRef<CRawData> shared = new CRawData;
    shared->SetName("shared");
    root->AttachChild(left);
    root->AttachChild(right);
    left->AttachCustomData(shared);
    right->AttachCustomData(shared);
    root->AttachCustomData(shared);

    // The shared object is registered once, however many objects link to it.
    ObjectStreamContents contents = Read(Write(*root));
    int sharedRecords = 0;
    for (const StreamRecordInfo& record : contents.records) {
        sharedRecords += record.className == "CRawData";
    }
    EXPECT_EQ(sharedRecords, 1);
    auto* readRoot = static_cast<CNode*>(contents.root.Get());
    CCustomData* data = readRoot->GetCustomData();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->GetName(), "shared");
    EXPECT_EQ(readRoot->GetChild(0)->GetCustomData(), data);
    EXPECT_EQ(readRoot->GetChild(1)->GetCustomData(), data);
    // The three holders are the root and both children. The stream's own records are gone once
    // ReadObjectStream returns, and the contents hold only the root.
    EXPECT_EQ(data->ReferenceCount(), 3u);
}

TEST(ObjectStream, EmptyAndNullNamesSaveAsZeroLengthAndLoadAsNull) {
    for (std::optional<std::string> name :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        CountedRef<CNode> root = new CNode;
        CountedRef<CNode> child = new CNode;
        child->SetName(name);
        root->AttachChild(child);
        CStream out;
        child->WriteRecord(out);
        const std::vector<uint8_t>& record = out.Output();
        // class name "CNode" (4 + 5), own ID (4), then the name's length
        ASSERT_GE(record.size(), 17u);
        // Bytes 13 to 16 are the name's length word: 4 for the class-name length, 5 for "CNode",
        // then 4 for the own ID.
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 13, record.begin() + 17),
                  (std::vector<uint8_t>{0, 0, 0, 0}));
        ObjectStreamContents contents = Read(Write(*root));
        CSpatial* readChild = static_cast<CNode*>(contents.root.Get())->GetChild(0);
        ASSERT_NE(readChild, nullptr);
        // Whether the name was null or empty, the reader gives null.
        EXPECT_EQ(readChild->GetName(), nullptr);
    }
}

// The engine has no modifier that the registry creates; streams of objects
// with modifiers need one.
class CTestModifier : public CModifier {
    ZO_DECLARE_CLASS()

public:
    CTestModifier() = default;
    CTestModifier(const CTestModifier&) = default;
    // CreateCopy returns a copy made with the default copy constructor.
    CObject* CreateCopy() const override { return new CTestModifier(*this); }
};
ZO_DEFINE_CLASS(CTestModifier, CModifier)
[[maybe_unused]] const bool kTestModifierRegistered =
    (RegisterClass("CTestModifier", &ReadNewObject<CTestModifier>), true);

// Objects of every class that exists, bare and with what their records can
// carry, to hold RecordSize against what WriteRecord writes.
std::vector<std::pair<std::string, CountedRef<CObject>>> EveryKindOfObject() {
    // Each class yields two objects: one as made, and one that carries every optional part its
    // record can hold.
    std::vector<std::pair<std::string, CountedRef<CObject>>> objects;
    std::vector<std::function<CObject*()>> makers = {
        [] { return new CImage; },
        [] { return new CAuthorInfo; },
        [] { return new CRawData; },
        [] { return new CConnectData; },
        [] { return new CEditNormalData; },
        [] { return new CKeyframeControl; },
        [] { return new CMorphControl; },
        [] { return new CBoneSkinControl; },
        [] { return new CSkinBoneControl; },
        [] { return new CMeshSelControl; },
        [] { return new CEditNormalControl; },
        [] { return new CConnectControl; },
        [] { return new CAnmImageControl; },
        [] { return new CLightControl; },
        [] { return new CSprite; },
        [] { return new CAnmImage; },
        [] { return new CTextureMap; },
        [] { return new CStandardMaterial; },
        [] { return new CMultiMaterial; },
        [] { return new CBlendMaterial; },
        [] { return new CNode; },
        [] { return new CTriMesh; },
        [] { return new CBoneMesh; },
        [] { return new CLine; },
        [] { return new CCircle; },
        [] { return new CRectangle; },
        [] { return new CTriMeshUVWMap; },
        [] { return new CPointLight; },
        [] { return new CCamera; },
        [] { return new CCameraTarget; },
        [] { return new CModifier; },
    };
    // make is called twice, so the bare and full objects never share anything.
    for (const auto& make : makers) {
        CountedRef<CObject> bare = make();
        objects.emplace_back(std::string(bare->ClassRecord().name) + " bare", bare);
        CountedRef<CObject> full = make();
        full->SetName("a longer object name");
        // Every full object gets a named controller, a modifier and custom data, so all three
        // links in its CObject part are non-zero.
        full->AttachController(new CKeyframeControl);
        full->AttachModifier(new CTestModifier);
        full->AttachCustomData(new CAuthorInfo);
        if (full->IsDerivedFrom(CSpatial::kClass)) {
            static_cast<CSpatial*>(full.Get())->AddAttachment(new CRawData);
            static_cast<CSpatial*>(full.Get())->AddAttachment(new CRawData);
        }
        if (full->IsDerivedFrom(CNode::kClass)) {
            // Filling slot 2 of a new node gives its record child slots ahead of it that hold no
            // link.
            static_cast<CNode*>(full.Get())->SetChild(2, new CCameraTarget);
        }
        if (full->IsDerivedFrom(CControl::kClass)) {
            static_cast<CControl*>(full.Get())->SetNext(new CLightControl);
        }
        if (full->IsDerivedFrom(CCustomData::kClass)) {
            static_cast<CCustomData*>(full.Get())->SetDataName("data name");
            static_cast<CCustomData*>(full.Get())->SetNext(new CRawData);
        }
        objects.emplace_back(std::string(full->ClassRecord().name) + " full", full);
    }
    return objects;
}

// The writer reserves the total from RecordBytes and limits each record to its size with
// LimitWrites. A RecordSize smaller than what WriteRecord writes would fail the write, and a
// larger one would leave the reserve bigger than the stream.
TEST(ObjectStream, RecordSizeMatchesWhatWriteRecordWritesForEveryClass) {
    for (auto& [what, object] : EveryKindOfObject()) {
        SCOPED_TRACE(what);
        CStream stream;
        object->WriteRecord(stream);
        EXPECT_EQ(object->RecordSize(), stream.Output().size());
    }
}

TEST(ObjectStream, EveryClassSurvivesAWriteAndARead) {
    for (auto& [what, object] : EveryKindOfObject()) {
        if (object->IsExactly(CBoneMesh::kClass) || object->IsExactly(CModifier::kClass)) {
            continue;  // classes the registry cannot create
        }
        SCOPED_TRACE(what);
        // Each object is written as the root with no thumbnail, and read back.
        ObjectStreamContents contents = Read(Write(*object));
        ASSERT_NE(contents.root, nullptr);
        EXPECT_TRUE(contents.root->IsExactly(object->ClassRecord()));
        // FindAllObjects is called the same way on both graphs, and the two lists are compared
        // pairwise by class and name.
        std::vector<CObject*> before, after;
        object->FindAllObjects(nullptr, nullptr, false, before);
        contents.root->FindAllObjects(nullptr, nullptr, false, after);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(&before[i]->ClassRecord(), &after[i]->ClassRecord());
            EXPECT_EQ(before[i]->Name(), after[i]->Name());
        }
    }
}

// The stream's link IDs are object IDs plus 1, so a stream is only the same
// from run to run when its objects get the same IDs. The table hands them out
// one after another; taking and freeing IDs moves it on to `first`.
void StartObjectIdsAt(uint32_t first) {
    // The loop walks the table's IDs forward until it holds `first`, and then frees it.
    ObjectIdTable& ids = ObjectIds();
    std::optional<uint32_t> held = ids.Acquire();
    while (held && *held != first) {
        // The next ID is taken while the held one is still out, so the two always differ, and the
        // walk does not keep taking and freeing one ID.
        std::optional<uint32_t> next = ids.Acquire();
        ids.Release(*held);
        held = next;
    }
    // held is empty only when Acquire gave no ID.
    if (held) {
        ids.Release(*held);
    }
}

// Every kind of object in one tree, with a shared object and a thumbnail, on
// IDs that start at a fixed place.
struct EveryKindScene {
    CountedRef<CNode> root;
    CountedRef<CImage> thumbnail;
    std::vector<std::pair<std::string, CountedRef<CObject>>> kinds;

    // IDs are fixed before any object of the scene is made, so every link ID in the stream is the
    // same from run to run.
    EveryKindScene() {
        StartObjectIdsAt(0x300000);
        root = new CNode;
        thumbnail = new CImage;
        kinds = EveryKindOfObject();
        // Every spatial object attaches this one object, so the stream holds a single CRawData
        // record that many objects link to.
        CountedRef<CObject> shared = new CRawData;
        size_t child = 0;
        for (auto& [what, object] : kinds) {
            if (object->IsExactly(CBoneMesh::kClass) || object->IsExactly(CModifier::kClass)) {
                continue;  // classes the registry cannot create
            }
            // Spatial objects become the root's children in slots 0, 1, 2 and so on. Every other
            // object becomes one of the root's attachments.
            if (object->IsDerivedFrom(CSpatial::kClass)) {
                auto* spatial = static_cast<CSpatial*>(object.Get());
                spatial->AddAttachment(shared);
                (void)root->SetChild(child++, spatial);
            } else {
                root->AddAttachment(object);
            }
        }
    }
};

// What a reader made of a stream, record by record, as text.
std::string Describe(const ObjectStreamContents& contents) {
    // The text gives the version, one line per top-level link, and one line per record with class,
    // own ID, quoted name or "null", and link IDs. Each described field follows on its own
    // indented line, as "Class.field = value".
    std::ostringstream text;
    text << "version " << contents.majorVersion << "." << contents.minorVersion << "\n";
    for (uint32_t id : contents.topLevelIds) {
        text << "top " << id << "\n";
    }
    for (const StreamRecordInfo& record : contents.records) {
        text << record.className << " " << record.ownId << " "
             << (record.name ? "\"" + *record.name + "\"" : "null") << " links";
        for (uint32_t link : record.links) {
            text << " " << link;
        }
        text << "\n";
        for (const FieldList::Group& group : record.fields.groups) {
            for (const auto& [name, value] : group.fields) {
                text << "  " << group.className << "." << name << " = " << value << "\n";
            }
        }
    }
    return text.str();
}

// A file that cannot be opened reads as an empty string, which the caller takes to mean the file
// is missing.
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Holds `bytes` and `records` against the files `name`.stream and
// `name`.records.txt that the earlier writer and reader made: any change in a
// single byte of the format, or in what reading makes of it, shows here.
// ZO_UPDATE_STREAM_FILES=1 writes the files afresh, for a deliberate change.
void ExpectAsBefore(const std::string& name, const std::vector<uint8_t>& bytes,
                    const std::string& records) {
    // ZO_SOURCE_DIR must be defined for the test build; the files sit beside the source, not in
    // the build folder.
    const std::string path = std::string(ZO_SOURCE_DIR) + "/engine/testdata/" + name;
    // With the variable set, the files are rewritten first and then compared with themselves, so
    // the test passes.
    if (std::getenv("ZO_UPDATE_STREAM_FILES") != nullptr) {
        std::ofstream(path + ".stream", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::ofstream(path + ".records.txt", std::ios::binary) << records;
    }
    std::string expected = Slurp(path + ".stream");
    ASSERT_FALSE(expected.empty()) << "no " << path << ".stream";
    std::string written(bytes.begin(), bytes.end());
    // Equal sizes are asserted first, since std::mismatch below reads the second range as far as
    // the first one goes.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected)
        << "first difference at byte "
        << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
    // The described text catches changes in how records are read, even when the bytes have not
    // changed.
    EXPECT_EQ(records, Slurp(path + ".records.txt"));
}

// A tree of every kind of object, written and read back.
TEST(ObjectStream, BytesAndRecordsAreThoseOfTheEarlierWriterAndReader) {
    EveryKindScene scene;
    std::vector<uint8_t> bytes = Write(*scene.root, scene.thumbnail);
    // The same stream is both compared byte for byte and read back, so one run checks the writer
    // and the reader together.
    ExpectAsBefore("every-kind", bytes, Describe(Read(bytes)));
}

// A writer may be handed the vector of its last stream, to write into the
// memory it has: what was there must never show in the new stream.
TEST(ObjectStream, AStreamWrittenIntoAVectorInUseIsTheSameStream) {
    EveryKindScene scene;
    const std::vector<uint8_t> fresh = Write(*scene.root, scene.thumbnail);
    struct Case {
        const char* what;
        std::vector<uint8_t> before;
    };
    // The cases cover a block larger than the stream, an exact fit, a block too small, and the
    // very bytes the new stream will hold.
    const Case cases[] = {
        {"longer, full of other bytes", std::vector<uint8_t>(fresh.size() * 2, 0xA5)},
        {"exactly as long", std::vector<uint8_t>(fresh.size(), 0x5A)},
        {"shorter", std::vector<uint8_t>(fresh.size() / 3, 0xFF)},
        {"its own last stream", fresh},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.before;
        ASSERT_TRUE(WriteObjectStream(*scene.root, scene.thumbnail, bytes).ok);
        // A longer old block must come back at the stream's length; none of its old bytes may
        // remain.
        EXPECT_TRUE(bytes == fresh);
    }
}

// A stream made by hand, with values in every field a default object leaves
// at zero or one, read and written again.
TEST(ObjectStream, AStreamReadAndWrittenAgainIsAsBefore) {
    StreamBytes stream;
    // One top-level link (7), and a root node with two CCameraTarget children, 9 and 11.
    stream.Header(1, 1, {7}, 3);
    stream.ObjectPart("CNode", 7, "root", 0, true).NodeParts({9, 11});
    for (uint32_t id : {9u, 11u}) {
        stream.ObjectPart("CCameraTarget", id, id == 9 ? "first" : "", 0, true);
        for (int i = 0; i < 16; ++i) {
            // For ID 9, the first two values are 9 × 0.125 = 1.125 and 1.125 − 3.75 = −2.625.
            // Every value is a multiple of 0.125 that a float holds exactly.
            stream.F32(static_cast<float>(id) * 0.125f + static_cast<float>(i) * -3.75f);
        }
        // Record 9 writes true and a link to 11; record 11 writes false and link 0.
        stream.Bool(id == 9).I32(1).U32(id == 9 ? 11 : 0);
    }
    ObjectStreamContents contents = Read(stream.bytes);
    ASSERT_NE(contents.root, nullptr);
    // The records are described from the first read, so the text shows the hand-made IDs 7, 9 and
    // 11.
    std::string records = Describe(contents);
    // Read again into objects whose IDs start at a fixed place, and written.
    StartObjectIdsAt(0x380000);
    // The second read makes objects whose IDs start at 0x380000, so the bytes written back are the
    // same on every run.
    ObjectStreamContents again = Read(stream.bytes);
    ASSERT_NE(again.root, nullptr);
    ExpectAsBefore("hand-made", Write(*again.root), records);
}

TEST(ObjectStream, LinkMapRulesForDanglingDuplicateAndMistypedLinks) {
    StreamBytes stream;
    // Four records, with one ID declared twice.
    stream.Header(1, 1, {10}, 4);
    // Child slot 0 names an ID no record declares, slot 1 names a controller
    // (not a spatial object), slot 2 names ID 40, which two records declare.
    stream.ObjectPart("CNode", 10, "root", 0, true).NodeParts({99, 20, 40});
    stream.ObjectPart("CKeyframeControl", 20, "", 0, true).ControlPart(0, 0).KeyframePart();
    stream.ObjectPart("CNode", 40, "first", 0, true).NodeParts({});
    stream.ObjectPart("CNode", 40, "second", 0, true).NodeParts({});
    ObjectStreamContents contents = Read(stream.bytes);
    auto* root = static_cast<CNode*>(contents.root.Get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 3u);
    // Link 99 names no record and comes back as an empty slot.
    EXPECT_EQ(root->GetChild(0), nullptr);
    // Link 20 names a controller, which no child slot accepts, so that slot is empty too.
    EXPECT_EQ(root->GetChild(1), nullptr);
    ASSERT_NE(root->GetChild(2), nullptr);
    // Of the two records that declare ID 40, the first one is linked. The second is linked by
    // nothing and is freed along with the stream.
    EXPECT_STREQ(root->GetChild(2)->GetName(), "first");
}

TEST(ObjectStream, AControllerWhoseTargetDoesNotHoldItLosesTheTarget) {
    // The node is not the controller's owner: the controller hangs in the
    // root's chain but names the child as its target.
    StreamBytes stream;
    stream.Header(1, 1, {10}, 3);
    // The root's record names controller 20, so the controller hangs in the root's chain.
    stream.ObjectPart("CNode", 10, "root", 20, true).NodeParts({30});
    // Its target link 30 names the child, and the child's chain never holds the controller.
    stream.ObjectPart("CKeyframeControl", 20, "", 0, true).ControlPart(30, 0).KeyframePart();
    stream.ObjectPart("CNode", 30, "child", 0, true).NodeParts({});
    ObjectStreamContents contents = Read(stream.bytes);
    ASSERT_NE(contents.root, nullptr);
    ASSERT_NE(contents.root->GetController(), nullptr);
    // Because the child does not hold the controller, the reader clears the target; the controller
    // itself stays in the root's chain.
    EXPECT_EQ(contents.root->GetController()->GetTarget(), nullptr);
}

// A class whose records stand for an object that already exists.
CountedRef<CNode> gExisting;
class CTestReplacing : public CNode {
public:
    // The whole CNode record is read first, so the stream stands at the next record before the
    // object is swapped.
    bool ReadRecord(CStream& stream, LinkRecord& record) override {
        if (!CNode::ReadRecord(stream, record)) {
            return false;
        }
        record.ReplaceObject(gExisting);
        return true;
    }
};

TEST(ObjectStream, ARecordsObjectCanBeReplacedByAnExistingOne) {
    gExisting = new CNode;
    gExisting->SetName("existing");
    RegisterClass("CTestReplacing", &ReadNewObject<CTestReplacing>);
    // Counted after gExisting was made, so only objects made while reading change the count.
    uint32_t liveBefore = ObjectIds().LiveCount();
    StreamBytes stream;
    stream.Header(1, 1, {10}, 2);
    stream.ObjectPart("CNode", 10, "root", 0, true).NodeParts({20});
    stream.ObjectPart("CTestReplacing", 20, "made", 0, true).NodeParts({});
    {
        ObjectStreamContents contents = Read(stream.bytes);
        ASSERT_NE(contents.root, nullptr);
        auto* root = static_cast<CNode*>(contents.root.Get());
        // The root's child link resolves to the existing object, not to the object made for the
        // record.
        EXPECT_EQ(root->GetChild(0), gExisting.Get());
        // The existing object keeps its own name; the record's name "made" went to the replaced
        // object.
        EXPECT_STREQ(gExisting->GetName(), "existing");
        // The one extra live object is the root, which the contents still hold.
        EXPECT_EQ(ObjectIds().LiveCount(), liveBefore + 1);  // the made object is gone
    }
    // Once the contents are gone, the root has released its child link, and only gExisting holds
    // the object.
    EXPECT_EQ(gExisting->ReferenceCount(), 1u);
    // Cleared so the global does not keep the object alive past this test.
    gExisting = nullptr;
}

TEST(ObjectStream, BadStreamsFailWithAReasonAndLeaveNothingBehind) {
    auto valid = [] {
        StreamBytes s;
        s.Header(1, 1, {10}, 2);
        s.ObjectPart("CNode", 10, "root", 0, true).NodeParts({20});
        s.ObjectPart("CNode", 20, "child", 0, true).NodeParts({});
        return s;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    {
        StreamBytes s = valid();
        // Byte 4 is the text's first character, so byte 5 is its second.
        s.bytes[5] = 'X';  // "ZXPellux"
        cases.push_back({"wrong identification", s.bytes});
    }
    {
        StreamBytes s;
        // Version 0.99 gives 0 × 100 + 99 = 99, below the 100 the reader needs.
        s.Header(0, 99, {10}, 1);
        s.ObjectPart("CNode", 10, "", 0, true).NodeParts({});
        cases.push_back({"version below 1.00", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {10}, 1);
        s.ObjectPart("CNoSuchClass", 10, "", 0, true);
        cases.push_back({"unknown class", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {10}, 1);
        // CSpatial can be named in a record, but the reader makes no object from it.
        s.ObjectPart("CSpatial", 10, "", 0, true).Identity().Bool(true).I32(0);
        cases.push_back({"abstract class", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {10}, 1);
        // CBoneMesh has no registry entry, so no factory is found for it.
        s.ObjectPart("CBoneMesh", 10, "", 0, true);
        cases.push_back({"class without registry entry", s.bytes});
    }
    {
        StreamBytes s = valid();
        // One more byte after the last record makes Remaining() non-zero.
        s.bytes.push_back(0);
        cases.push_back({"trailing byte", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {77}, 1);
        s.ObjectPart("CNode", 10, "", 0, true).NodeParts({});
        cases.push_back({"root names no record", s.bytes});
    }
    {
        StreamBytes s;
        // The second top-level link names the root node, which is no CImage.
        s.Header(1, 1, {10, 10}, 1);
        s.ObjectPart("CNode", 10, "", 0, true).NodeParts({});
        cases.push_back({"thumbnail that is no image", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {10}, 2);
        // Each node names the other as a child. The reference to the lower ID means the objects
        // are not in increasing order, so the full walk runs and finds the cycle.
        s.ObjectPart("CNode", 10, "a", 0, true).NodeParts({20});
        s.ObjectPart("CNode", 20, "b", 0, true).NodeParts({10});
        cases.push_back({"nodes that hold each other", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {10}, 2);
        // The node's record names custom data 20, and record 20's chain link names 20 again. The
        // walk meets an object it is still inside, and that is a cycle.
        s.ObjectPart("CNode", 10, "", 0, true, 0, 20).NodeParts({});
        s.ObjectPart("CRawData", 20, "", 0, true, 0, 0).Str("").U32(0).U32(0).U32(20).U32(0).U32(0);
        cases.push_back({"custom data chained to itself", s.bytes});
    }
    {
        StreamBytes s = valid();
        // Offset 4 + 21 + 8 + 4 + 4 is the lowest byte of the record count, after the
        // identification, version, top count and one link. 255 records of at least 16 bytes need
        // 4080 bytes, far more than follow.
        s.bytes[4 + 21 + 8 + 4 + 4] = 0xFF;  // record count 255
        cases.push_back({"record count beyond the bytes", s.bytes});
    }
    {
        StreamBytes s;
        s.Header(1, 1, {10}, 1);
        s.ObjectPart("CNode", 10, "", 0, true).Identity().Bool(true).I32(0);
        // A child count of 0x40000000 is far more than the bytes that remain.
        s.U32(1).Bool(true).Bool(true).I32(0x40000000);
        cases.push_back({"child count beyond the bytes", s.bytes});
    }
    // Every cut of a valid stream.
    std::vector<uint8_t> whole = valid().bytes;
    // Every prefix shorter than the whole stream is tried, the empty one included.
    for (size_t length = 0; length < whole.size(); ++length) {
        cases.push_back({"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + length)});
    }

    // After every failure the live count must be back to this value, so no object made during a
    // failed read survives.
    uint32_t liveBefore = ObjectIds().LiveCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size()) + " bytes");
        ObjectStreamContents contents;
        // Read from an exact-size heap copy, so that a read past the end is
        // an error the address sanitizer reports.
        std::vector<uint8_t> exact(c.bytes);
        StreamResult result = ReadObjectStream(exact.data(), exact.size(), ".", contents);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(contents.root, nullptr);
        EXPECT_TRUE(contents.records.empty());
        // Objects that hold each other must also be freed; reading breaks their references when it
        // fails.
        EXPECT_EQ(ObjectIds().LiveCount(), liveBefore);
    }
    ObjectStreamContents contents;
    // The uncut stream reads successfully, so each failure above comes from the cut, not from the
    // stream itself.
    EXPECT_TRUE(ReadObjectStream(whole.data(), whole.size(), ".", contents).ok);
}

TEST(ObjectStream, FilesAreReadAndWrittenWhole) {
    const zo::testing::TempFolder scratch("engine-stream");
    std::string path = scratch.File("stream.plx");
    CountedRef<CNode> root = new CNode;
    root->AttachChild(new CCameraTarget);
    // No thumbnail, so the file holds one top-level link.
    ASSERT_TRUE(WriteObjectStreamFile(path, *root, nullptr).ok);
    ObjectStreamContents contents;
    StreamResult result = ReadObjectStreamFile(path, contents);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(static_cast<CNode*>(contents.root.Get())->ChildCount(), 2u);
    std::remove(path.c_str());

    // The file was just removed, so opening it fails, and the error names the path.
    result = ReadObjectStreamFile(path, contents);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(path), std::string::npos);
    // The folder does not exist, so no temporary file can be made beside the target.
    EXPECT_FALSE(WriteObjectStreamFile("/nonexistent-folder/x.plx", *root, nullptr).ok);
}

}  // namespace
}  // namespace zo
