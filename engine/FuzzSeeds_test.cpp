// The fuzzer starts from the streams in fuzz/seeds. They must stay readable
// as the record formats grow; run with ZO_WRITE_FUZZ_SEEDS=1 to write them
// anew from the objects below.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ControlData.h"
#include "engine/Controllers.h"
#include "engine/CustomData.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Light.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "engine/StreamTestBytes.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// Built from ZO_SOURCE_DIR, so both reading and rewriting act on the seeds in the source tree, not
// on a copy beside the build.
const fs::path kSeeds = fs::path(ZO_SOURCE_DIR) / "engine" / "fuzz" / "seeds";

// Builds three seed streams: a small tree whose parts link to one another, a node holding one
// instance of many classes, and a stream assembled byte by byte.
void WriteSeeds() {
    fs::create_directories(kSeeds);
    {
        CountedRef<CNode> root = new CNode;
        CountedRef<CNode> arm = new CNode;
        arm->SetName("arm");
        // Children go into slots 0 and 2 by index, besides the ones added later with AttachChild.
        root->SetChild(0, arm);
        root->SetChild(2, new CTriMesh);
        arm->AttachChild(new CCameraTarget);
        auto* keyframe = new CKeyframeControl;
        keyframe->SetNext(new CMorphControl);
        root->AttachController(keyframe);
        CountedRef<CAuthorInfo> author = new CAuthorInfo;
        author->SetDataName("author");
        author->SetNext(new CRawData);
        // The same author object is attached to two nodes, so the stream must store it once and
        // link to it twice; its chain continues into a CRawData.
        root->AttachCustomData(author);
        arm->AttachCustomData(author);
        arm->AddAttachment(new CSprite);
        CountedRef<CImage> thumbnail = new CImage;
        ASSERT_TRUE(WriteObjectStreamFile((kSeeds / "tree.plx").string(), *root, thumbnail).ok);
    }
    {
        CountedRef<CNode> root = new CNode;
        for (CSpatial* child :
             std::initializer_list<CSpatial*>{new CTriMesh, new CLine, new CCircle, new CRectangle,
                                              new CPointLight, new CCamera, new CCameraTarget}) {
            root->AttachChild(child);
        }
        for (CObject* attachment : std::initializer_list<CObject*>{
                 new CImage, new CAnmImage, new CSprite, new CConnectData, new CEditNormalData,
                 new CTriMeshUVWMap, new CTextureMap, new CStandardMaterial, new CMultiMaterial,
                 new CBlendMaterial}) {
            root->AddAttachment(attachment);
        }
        // Each controller is hung on the previous one with SetNext and only the head is attached,
        // so the rest of the chain is reached only through links.
        CControl* head = new CBoneSkinControl;
        CControl* last = head;
        for (CControl* next : std::initializer_list<CControl*>{
                 new CSkinBoneControl, new CMeshSelControl, new CEditNormalControl,
                 new CConnectControl, new CAnmImageControl, new CLightControl}) {
            last->SetNext(next);
            last = next;
        }
        root->AttachController(head);
        ASSERT_TRUE(WriteObjectStreamFile((kSeeds / "classes.plx").string(), *root, nullptr).ok);
    }
    {
        test::StreamBytes stream;
        // The records name each other by the IDs 10, 20 and 30: the body node links 20 and child
        // 30, and the keyframe controller's part links back to 10.
        stream.Header(1, 0, {10}, 3);
        stream.ObjectPart("CNode", 10, "body", 20, false).NodeParts({30, 0});
        stream.ObjectPart("CKeyframeControl", 20, "", 0, false).ControlPart(10, 0).KeyframePart();
        stream.ObjectPart("CNode", 30, "arm", 0, false).NodeParts({});
        std::ofstream file(kSeeds / "version100.plx", std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.bytes.data()),
                   static_cast<std::streamsize>(stream.bytes.size()));
    }
}

TEST(FuzzSeeds, AreReadableStreams) {
    // Without the variable set, the test only reads the seeds already on disk.
    if (std::getenv("ZO_WRITE_FUZZ_SEEDS") != nullptr) {
        WriteSeeds();
    }
    int seeds = 0;
    // Every file in the directory must read without error, whichever way it was made.
    for (const auto& entry : fs::directory_iterator(kSeeds)) {
        SCOPED_TRACE(entry.path().string());
        ObjectStreamContents contents;
        StreamResult result = ReadObjectStreamFile(entry.path().string(), contents);
        EXPECT_TRUE(result.ok) << result.error;
        ++seeds;
    }
    // Three is the number WriteSeeds makes, so a directory that has lost a seed fails.
    EXPECT_GE(seeds, 3);
}

}  // namespace
}  // namespace zo
