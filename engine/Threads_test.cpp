// Scenes on several threads at once: each thread builds, animates, streams
// and destroys scenes of its own while the others do the same, so every
// process-wide table of the engine is used concurrently.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "engine/ClassRegistry.h"
#include "engine/Controllers.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectIdTable.h"
#include "engine/ObjectStream.h"

namespace zo {
namespace {

constexpr int kThreads = 4;

Matrix4 Translation(float x, float y, float z) {
    Matrix4 m = Matrix4::Identity();
    m.SetTranslation({x, y, z});
    return m;
}

// A small animated scene: a bone, and a mesh that a morph and both kinds of
// skin deform, with a material holding a raw image. `seed` varies it so that
// threads do not all compute the same numbers.
CountedRef<CNode> BuildScene(int seed) {
    const auto s = static_cast<float>(seed % 7);
    CountedRef<CNode> root = new CNode;
    root->SetName("root");
    auto* bone = new CNode;
    bone->SetName("bone");
    bone->SetLocalMatrix(Translation(0, s, 1));
    root->AttachChild(bone);
    auto* mesh = new CTriMesh;
    mesh->SetName("mesh");
    std::vector<Vector3> vertices;
    for (int i = 0; i < 24; ++i) {
        vertices.push_back({static_cast<float>(i), s, static_cast<float>(i % 3)});
    }
    mesh->SetVertices(vertices);
    mesh->SetLocalMatrix(Translation(s, 0, 0));
    auto* morph = new CMorphControl;
    morph->SetMaxTime(10);
    morph->SetDeltas(std::vector<Vector3>(vertices.size(), Vector3{1, s, 0}));
    morph->SetTimes({0, 10});
    morph->SetWeights({0, 1});
    auto* boneSkin = new CBoneSkinControl;
    CBoneSkinControl::Bone skinBone{bone, Translation(1, 0, 0), {}};
    for (int32_t i = 0; i < 24; i += 2) {
        skinBone.m_kInfluences.push_back({i, 1.0f});
        skinBone.m_kInfluences.push_back({i + 1, 0.5f});
    }
    boneSkin->SetBones({skinBone});
    auto* skinBone2 = new CSkinBoneControl;
    for (uint32_t i = 0; i < 24; i += 3) {
        skinBone2->SetInfluences(i, {{bone, 0.75f, Translation(0, 0, s)}});
    }
    morph->SetNext(boneSkin);
    boneSkin->SetNext(skinBone2);
    mesh->AttachController(morph);
    CountedRef<CImage> image = new CImage;
    image->SetStoreCompressed(false);
    EXPECT_TRUE(image->Create(4, 4, kFormatBgra32));
    image->FillRect(0, 0, 2, 2, 0xff102030u + static_cast<uint32_t>(seed));
    auto* texture = new CTextureMap;
    texture->SetImage(image);
    auto* material = new CStandardMaterial;
    material->SetTexture(TT_Diffuse, texture);
    mesh->SetMaterial(material);
    root->AttachChild(mesh);
    return root;
}

std::vector<Vector3> Animate(CNode& root, float time) {
    root.UpdateWorld(time);
    root.UpdateVertices(time);
    auto* mesh = static_cast<CTriMesh*>(root.FindObject("mesh", nullptr, false));
    return mesh != nullptr ? mesh->WorldPositions() : std::vector<Vector3>{};
}

// The IDs of every live object of all threads' scenes, to prove that no two
// live objects ever share one.
class LiveIds {
public:
    void Enter(const CObject& root) {
        std::vector<uint32_t> ids = IdsOf(root);
        std::lock_guard<std::mutex> hold(m_lock);
        for (uint32_t id : ids) {
            if (!m_ids.insert(id).second) {
                ++m_clashes;
            }
        }
    }
    void Leave(const CObject& root) {
        std::vector<uint32_t> ids = IdsOf(root);
        std::lock_guard<std::mutex> hold(m_lock);
        for (uint32_t id : ids) {
            m_ids.erase(id);
        }
    }
    int Clashes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_clashes;
    }

private:
    static std::vector<uint32_t> IdsOf(const CObject& root) {
        std::vector<CObject*> objects;
        root.FindAllObjects(nullptr, nullptr, false, objects);
        std::vector<uint32_t> ids;
        for (const CObject* object : objects) {
            ids.push_back(object->ObjectId());
        }
        return ids;
    }

    std::mutex m_lock;
    std::unordered_set<uint32_t> m_ids;
    int m_clashes = 0;
};

TEST(EngineThreads, FourThreadsBuildAnimateStreamAndDestroyScenesOfTheirOwn) {
    constexpr int kRounds = 250;
    constexpr float kTime = 4.0f;
    // What each scene gives when animated alone.
    std::vector<std::vector<Vector3>> expected;
    for (int seed = 0; seed < 7; ++seed) {
        expected.push_back(Animate(*BuildScene(seed), kTime));
    }
    const uint32_t liveBefore = ObjectIds().LiveCount();
    LiveIds live;
    std::atomic<int> wrongPositions{0};
    std::atomic<int> failedStreams{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int seed = (t + round) % 7;
                CountedRef<CNode> scene = BuildScene(seed);
                live.Enter(*scene);
                if (Animate(*scene, kTime) != expected[seed]) {
                    ++wrongPositions;
                }
                std::vector<uint8_t> bytes;
                ObjectStreamContents contents;
                if (!WriteObjectStream(*scene, nullptr, bytes).ok ||
                    !ReadObjectStream(bytes.data(), bytes.size(), ".", contents).ok ||
                    contents.root == nullptr || !contents.root->IsExactly(CNode::kClass)) {
                    ++failedStreams;
                } else {
                    live.Enter(*contents.root);
                    auto& copy = static_cast<CNode&>(*contents.root);
                    if (Animate(copy, kTime) != expected[seed]) {
                        ++wrongPositions;
                    }
                    live.Leave(copy);
                    contents.root = nullptr;
                }
                live.Leave(*scene);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(live.Clashes(), 0) << "live objects shared an ID";
    EXPECT_EQ(wrongPositions.load(), 0);
    EXPECT_EQ(failedStreams.load(), 0);
    EXPECT_EQ(ObjectIds().LiveCount(), liveBefore);
}

// Streams that link one picture file share the cached image: threads that
// read them and drop them at the same time must each get a whole, loaded
// image, never one that another thread is destroying.
TEST(EngineThreads, StreamsLinkingOneFileShareTheCachedImageAcrossThreads) {
    namespace fs = std::filesystem;
    fs::path folder = fs::path(testing::TempDir()) / "engine_threads_linked";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "skin.bmp").string();
    {
        CountedRef<CImage> picture = new CImage;
        ASSERT_TRUE(picture->Create(3, 2, kFormatBgra32));
        picture->FillRect(0, 0, 3, 2, 0xff336699u);
        ASSERT_TRUE(picture->WritePictureFile(path, 100));
    }
    std::vector<uint8_t> bytes;
    {
        CountedRef<CImage> linked = new CImage;
        linked->SetLinkFileName(path);
        CountedRef<CTextureMap> texture = new CTextureMap;
        texture->SetImage(linked);
        ASSERT_TRUE(WriteObjectStream(*texture, nullptr, bytes).ok);
    }
    ASSERT_EQ(CImage::FindCached(path), nullptr);
    const uint32_t liveBefore = ObjectIds().LiveCount();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 40; ++round) {
                ObjectStreamContents contents;
                if (!ReadObjectStream(bytes.data(), bytes.size(), folder.string(), contents).ok) {
                    ++wrong;
                    continue;
                }
                auto* texture = static_cast<CTextureMap*>(contents.root.Get());
                CImage* image = texture->Image();
                if (image == nullptr || image->Picture().width != 3 ||
                    image->Picture().height != 2 || image->Picture().pixels[2] != 0x33) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(CImage::FindCached(path), nullptr);  // gone with its last scene
    EXPECT_EQ(ObjectIds().LiveCount(), liveBefore);
}

// One thread keeps caching and destroying images under one path while the
// others look the path up: a lookup gets a live image with a reference of its
// own, or nothing, never one whose last reference is being dropped.
TEST(EngineThreads, CacheLookupsNeverHandOutAnImageBeingDestroyed) {
    const std::string path = "/engine-threads/cache-churn.bmp";
    const uint32_t liveBefore = ObjectIds().LiveCount();
    std::atomic<bool> churning{true};
    std::atomic<int> found{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> finders;
    for (int t = 0; t < kThreads - 1; ++t) {
        finders.emplace_back([&] {
            while (churning) {
                if (CountedRef<CImage> image = CImage::FindCached(path)) {
                    ++found;
                    if (image->ReferenceCount() < 1 || image->LinkFileName() != path) {
                        ++wrong;
                    }
                }
            }
        });
    }
    // Until the lookups have met the churn, however the threads are
    // scheduled; bounded so that the test always ends.
    for (int round = 0; round < 20000 || (found == 0 && round < 2000000); ++round) {
        CountedRef<CImage> image = new CImage;
        image->SetLinkFileName(path);
        image = nullptr;
    }
    churning = false;
    for (std::thread& finder : finders) {
        finder.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(found.load(), 0);  // the lookups did meet the churn
    EXPECT_EQ(CImage::FindCached(path), nullptr);
    EXPECT_EQ(ObjectIds().LiveCount(), liveBefore);
}

// Registrations made while other threads read streams neither tear the
// registry nor disturb the lookups of engine classes.
TEST(EngineThreads, ClassesRegisterWhileOtherThreadsReadStreams) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectStream(*BuildScene(1), nullptr, bytes).ok);
    std::atomic<bool> reading{true};
    std::atomic<int> failed{0};
    std::thread registrar([&] {
        // New names, so that the map grows (and rebalances) under the lookups.
        for (int i = 0; (reading && i < 20000) || i < 50; ++i) {
            RegisterClass("CThreadTestClass" + std::to_string(i), &CreateNoObject);
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads - 1; ++t) {
        readers.emplace_back([&] {
            for (int round = 0; round < 40; ++round) {
                ObjectStreamContents contents;
                if (!ReadObjectStream(bytes.data(), bytes.size(), ".", contents).ok) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    reading = false;
    registrar.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_NE(FindClassFactory("CThreadTestClass49"), nullptr);
}

}  // namespace
}  // namespace zo
