// The terrain quadtree of a race track.
//
// BM_QuadtreeBuild: AddMesh and Build of a generated height field of 100,000
// triangles (a track loads once; the budget is 1 s).
// BM_HeightAtExact and BM_ContactAt: one exact height query and one contact
// query at a point of that field (the budget is 1 microsecond a query),
// against BM_BruteForceHeight, the same height found by testing every
// triangle in turn.
#include "bench/SlopedField.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/physics/collision/SurfaceContact.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

// 250 x 200 cells of 2 m, two triangles each: 100,000 triangles on a slope
// with bumps.
constexpr int CellsX = 250;
constexpr int CellsZ = 200;
constexpr float Cell = 2.0f;

Fm3::Pointer<Fm3::TriMesh> MakeField()
{
    return MakeSlopedField(CellsX, CellsZ, Cell);
}

const Fm3::TerrainQuadtree& BuiltTree()
{
    static std::unique_ptr<Fm3::TerrainQuadtree> tree = []
    {
        auto made = std::make_unique<Fm3::TerrainQuadtree>();
        made->AddMesh(MakeField());
        made->Build();
        return made;
    }();
    return *tree;
}

// Query points spread over the field, away from the cell lines.
std::vector<Fm3::Vector3f> QueryPoints()
{
    std::vector<Fm3::Vector3f> points;
    for (int n = 0; n < 1024; ++n)
    {
        const float x = std::fmod(static_cast<float>(n) * 37.31f, CellsX * Cell);
        const float z = std::fmod(static_cast<float>(n) * 19.73f, CellsZ * Cell);
        points.emplace_back(x, 0.0f, z);
    }
    return points;
}

void BM_QuadtreeBuild(benchmark::State& state)
{
    Fm3::Pointer<Fm3::TriMesh> field = MakeField();
    for (auto _ : state)
    {
        Fm3::TerrainQuadtree tree;
        tree.AddMesh(field);
        tree.Build();
        benchmark::DoNotOptimize(tree.GetRoot());
    }
}
BENCHMARK(BM_QuadtreeBuild)->Unit(benchmark::kMillisecond);

void BM_HeightAtExact(benchmark::State& state)
{
    const Fm3::TerrainQuadtree& tree = BuiltTree();
    const std::vector<Fm3::Vector3f> points = QueryPoints();
    std::size_t n = 0;
    for (auto _ : state)
    {
        Fm3::Vector3f normal;
        int id = 0;
        benchmark::DoNotOptimize(tree.HeightAt(points[n++ & 1023], normal, id, true));
    }
}
BENCHMARK(BM_HeightAtExact);

void BM_ContactAt(benchmark::State& state)
{
    const Fm3::TerrainQuadtree& tree = BuiltTree();
    std::vector<Fm3::Vector3f> points = QueryPoints();
    for (Fm3::Vector3f& p : points)
        p.y = -0.3f * p.z; // about on the ground
    std::size_t n = 0;
    for (auto _ : state)
    {
        Fm3::SurfaceContact out;
        benchmark::DoNotOptimize(tree.ContactAt(points[n++ & 1023], out));
    }
}
BENCHMARK(BM_ContactAt);

void BM_BruteForceHeight(benchmark::State& state)
{
    const Fm3::TerrainQuadtree& tree = BuiltTree();
    const std::vector<Fm3::Vector3f> points = QueryPoints();
    const Fm3::Array<Fm3::TerrainTriangle*>& triangles = tree.GetTriangles();
    const Fm3::Vector3f* v = tree.GetVertices().GetArray();
    std::size_t n = 0;
    for (auto _ : state)
    {
        const Fm3::Vector3f& p = points[n++ & 1023];
        float height = 0.0f;
        for (int t = 0; t < triangles.GetQuantity(); ++t)
        {
            if (tree.ContainsXZ(*triangles[t], p))
            {
                const Fm3::Vector3f& normal = triangles[t]->normal;
                height = p.y + (normal.Dot(v[triangles[t]->i0]) - normal.Dot(p)) / normal.y;
                break;
            }
        }
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_BruteForceHeight)->Unit(benchmark::kMicrosecond);

} // namespace
