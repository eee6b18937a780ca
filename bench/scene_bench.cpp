// One frame of the scene tree: UpdateWorld and UpdateVertices over a tree of
// 100 meshes holding 100,000 vertices in all, with their normals rebuilt.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/Geometry.h"
#include "engine/Node.h"

namespace {

constexpr int kMeshes = 100;
constexpr int kGrid = 32;  // 32 x 32 = 1,024 vertices; trimmed to 1,000 per mesh
constexpr int kVerticesPerMesh = 1000;

// The identity moved by a translation.
zo::Matrix4 Moved(float x, float y, float z) {
    zo::Matrix4 matrix = zo::Matrix4::Identity();
    matrix.SetTranslation({x, y, z});
    return matrix;
}

// Vertex i sits at x = i % 32 and y = i / 32, so vertex 33 is at (1, 1). Its height is a
// sine-cosine ripple.
zo::CTriMesh* GridMesh() {
    auto* mesh = new zo::CTriMesh;
    std::vector<zo::Vector3> positions;
    for (int i = 0; i < kVerticesPerMesh; ++i) {
        float x = static_cast<float>(i % kGrid), y = static_cast<float>(i / kGrid);
        positions.push_back({x, y, std::sin(x * 0.3f) * std::cos(y * 0.2f)});
    }
    mesh->SetVertices(std::move(positions));
    std::vector<int32_t> triangles;
    // There are 1000 / 32 = 31 rows, so y runs from 0 to 29 and x from 0 to 30, giving 30 x 31 x 2
    // = 1,860 triangles. The largest index is 30 * 32 + 31 = 991, below 1,000.
    for (int y = 0; y + 1 < kVerticesPerMesh / kGrid; ++y) {
        for (int x = 0; x + 1 < kGrid; ++x) {
            int a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, c, b, d});
        }
    }
    // The normal indices are copied from the triangle list before that list is moved out below; in
    // the other order this copy would be empty.
    mesh->SetNormalIndices(triangles);
    mesh->SetTriangles(std::move(triangles));
    mesh->SetNormalCount(kVerticesPerMesh);
    // Zeroed normals, one per vertex, for the rebuild to fill.
    mesh->SetNormals(std::vector<zo::Vector3>(kVerticesPerMesh, zo::Vector3{}));
    mesh->SetRebuildNormals(true);
    return mesh;
}

void BM_SceneUpdateWorldAndVertices(benchmark::State& state) {
    // Only the root is held by a CountedRef; the ten group nodes and their meshes are reachable
    // only through AttachChild.
    zo::CountedRef<zo::CNode> root = new zo::CNode;
    for (int group = 0; group < 10; ++group) {
        auto* node = new zo::CNode;
        node->SetLocalMatrix(Moved(static_cast<float>(group), 0, 0));
        for (int i = 0; i < kMeshes / 10; ++i) {
            node->AttachChild(GridMesh());
        }
        root->AttachChild(node);
    }
    float time = 0.0f;
    for (auto _ : state) {
        // The root moves every frame, so every world matrix below it changes and must be
        // recomputed.
        root->SetLocalMatrix(Moved(time, 0, 0));
        root->UpdateWorld(time);
        root->UpdateVertices(time);
        time += 0.05f;
    }
    // Each iteration touches 100 x 1,000 = 100,000 vertices.
    state.SetItemsProcessed(state.iterations() * kMeshes * kVerticesPerMesh);
    // kIsIterationInvariantRate multiplies this per-iteration count by the iterations and divides
    // by the elapsed time.
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(kMeshes * kVerticesPerMesh),
                           benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SceneUpdateWorldAndVertices)->Unit(benchmark::kMillisecond);

}  // namespace
