// Animation: bone skinning of 10,000 vertices with 4 influences each, and
// keyframe updates of 1,000 nodes, one frame per iteration.
#include <benchmark/benchmark.h>

#include "engine/Controllers.h"
#include "engine/Geometry.h"
#include "engine/Node.h"

namespace {

// Vertex i sits on a 100 x 100 grid at (i % 100, i / 100, 0), so vertex 250 lies at (50, 2, 0).
constexpr int kVertices = 10000;
// Influences go to bones (i + k) % 16, so vertex 14 uses bones 14, 15, 0 and 1.
constexpr int kBones = 16;
constexpr int kNodes = 1000;

// The identity moved by a translation.
zo::Matrix4 Moved(float x, float y, float z) {
    zo::Matrix4 matrix = zo::Matrix4::Identity();
    matrix.SetTranslation({x, y, z});
    return matrix;
}

void BM_AnimationBoneSkin(benchmark::State& state) {
    zo::CountedRef<zo::CNode> root = new zo::CNode;
    std::vector<zo::CNode*> bones;
    for (int b = 0; b < kBones; ++b) {
        auto* bone = new zo::CNode;
        // Bone b is offset by b along x, so each bone has its own matrix.
        bone->SetLocalMatrix(Moved(static_cast<float>(b), 0, 0));
        root->AttachChild(bone);
        bones.push_back(bone);
    }
    auto* mesh = new zo::CTriMesh;
    std::vector<zo::Vector3> positions;
    for (int i = 0; i < kVertices; ++i) {
        positions.push_back({static_cast<float>(i % 100), static_cast<float>(i / 100), 0});
    }
    mesh->SetVertices(std::move(positions));
    auto* skin = new zo::CBoneSkinControl;
    // One entry per bone, with the same index as in bones.
    std::vector<zo::CBoneSkinControl::Bone> skinBones(kBones);
    for (int b = 0; b < kBones; ++b) {
        skinBones[static_cast<size_t>(b)].m_pkBone = bones[static_cast<size_t>(b)];
    }
    // Four influences per vertex, on four neighbouring bones.
    for (int i = 0; i < kVertices; ++i) {
        for (int k = 0; k < 4; ++k) {
            // Four weights of 0.25 sum to 1.0 per vertex, and each bone gets 625 x 4 = 2500
            // influences.
            skinBones[static_cast<size_t>((i + k) % kBones)].m_kInfluences.push_back({i, 0.25f});
        }
    }
    skin->SetBones(std::move(skinBones));
    mesh->AttachController(skin);
    root->AttachChild(mesh);
    float time = 0.0f;
    for (auto _ : state) {
        // Each frame runs the world update and then the vertex update, and time moves on by 0.05.
        root->UpdateWorld(time);
        root->UpdateVertices(time);
        time += 0.05f;
    }
    // The iteration-invariant rate multiplies 10,000 by the iterations and divides by the elapsed
    // time, giving vertices per second.
    state.counters["vertices/s"] = benchmark::Counter(
        static_cast<double>(kVertices), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnimationBoneSkin)->Unit(benchmark::kMicrosecond);

void BM_AnimationKeyframeNodes(benchmark::State& state) {
    zo::CountedRef<zo::CNode> root = new zo::CNode;
    for (int n = 0; n < kNodes; ++n) {
        auto* node = new zo::CNode;
        auto* keys = new zo::CKeyframeControl;
        keys->SetRepeatType(1);
        keys->SetMaxTime(30);
        std::vector<float> times;
        std::vector<zo::Quaternion> rotations;
        std::vector<zo::Vector3> translations;
        std::vector<zo::Vector3> scales;
        // k runs from 0 to 30 inclusive, so there are 31 keys at times 0 to 30, matching
        // SetMaxTime(30).
        for (int k = 0; k <= 30; ++k) {
            float t = static_cast<float>(k);
            times.push_back(t);
            rotations.push_back(zo::Quaternion::FromAxisAngle({0, 0, 1}, t * 0.1f));
            // Each node's translation z is its index n, so no two nodes share a track.
            translations.push_back({t, 0, static_cast<float>(n)});
            scales.push_back({1, 1, 1 + t * 0.01f});
        }
        keys->SetTimes(std::move(times));
        keys->SetRotations(std::move(rotations));
        keys->SetTranslations(std::move(translations));
        keys->SetScales(std::move(scales));
        node->AttachController(keys);
        root->AttachChild(node);
    }
    float time = 0.0f;
    for (auto _ : state) {
        root->UpdateWorld(time);
        // One step is 1/30, so 900 iterations reach time 30.
        time += 1.0f / 30.0f;
    }
    // Same rate as above: 1,000 nodes per iteration, per second.
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(kNodes),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnimationKeyframeNodes)->Unit(benchmark::kMicrosecond);

}  // namespace
