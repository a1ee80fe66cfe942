// ShadowMeshController::Update for one skier's five shadow groups (body,
// two skis, two poles: 5,000 source vertices in all) over a terrain
// quadtree of a rolling slope, the plain path against the SSE path as its
// peer. Each iteration is one skier's frame; it must stay under 0.2 ms,
// since ghosts multiply it. The skier stands still in the first two (its
// grid is sampled once); BM_ShadowMeshSkiing moves it down the slope by
// 0.4 m a frame (24 m/s at 60 frames a second), so that every frame samples
// its grid anew.
#include "engine/effects/shadow/ShadowMesh.h"
#include "engine/effects/shadow/ShadowMeshController.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Light.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using namespace Fm3;

// Vertices per group: body, right ski, left ski, right pole, left pole.
constexpr int GroupVertices[5] = {3400, 500, 500, 300, 300};

Pointer<TriMesh> MakeGroup(int count, float radius, float height, const Vector3f& offset)
{
    auto* points = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * static_cast<std::size_t>(count)));
    for (int i = 0; i < count; ++i)
    {
        const float a = 0.013f * static_cast<float>(i);
        points[i] = Vector3f(radius * std::cos(7.0f * a), height * static_cast<float>(i) / static_cast<float>(count),
                             radius * std::sin(5.0f * a));
    }
    const int triangles = count - 2;
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * 3 * static_cast<std::size_t>(triangles)));
    for (int t = 0; t < triangles; ++t)
    {
        indices[3 * t] = t;
        indices[3 * t + 1] = t + 1;
        indices[3 * t + 2] = t + 2;
    }
    Pointer<TriMesh> mesh(new TriMesh(new Vector3fArray(count, points, 0), new IntArray(3 * triangles, indices, 0),
                                      false, false));
    mesh->world.SetTranslate(offset);
    return mesh;
}

struct SkierShadow
{
    explicit SkierShadow(bool sse)
    {
        terrain.AddMesh(DemoData::MakeHeightField(
                            "slope", 64, 64, 2.0f,
                            [](float x, float z) { return -0.3f * z + 0.5f * std::sin(0.2f * x) + 20.0f; }, -64.0f,
                            -64.0f)
                            .Get());
        terrain.Build();
        light = new Light(Light::Directional);
        light->world.SetRotate(Matrix3f(0.3f, 1.0f, 0.0f, -0.9f, 0.2f, 0.0f, 0.3f, 0.0f, 1.0f));
        const Vector3f at(1.0f, 21.0f, 2.0f);
        const Vector3f offsets[5] = {at, at + Vector3f(-0.15f, -0.9f, 0.0f), at + Vector3f(0.15f, -0.9f, 0.0f),
                                     at + Vector3f(-0.4f, -0.4f, 0.2f), at + Vector3f(0.4f, -0.4f, 0.2f)};
        for (int g = 0; g < 5; ++g)
        {
            sources.push_back(MakeGroup(GroupVertices[g], g == 0 ? 0.3f : 0.05f, g == 0 ? 1.8f : 1.2f, offsets[g]));
            Array<Geometry*> group(1, 1);
            group.Append(sources.back().Get());
            Pointer<Node> holder(new Node);
            holder->world.SetTranslate(offsets[g]);
            holders.push_back(holder);
            shadows.push_back(ShadowMesh::Create(group, light, &terrain, -1, holder));
            static_cast<ShadowMeshController*>(shadows.back()->GetController(0))->SetUseSse(sse);
        }
    }

    TerrainQuadtree terrain;
    Pointer<Light> light;
    std::vector<Pointer<TriMesh>> sources;
    std::vector<Pointer<Node>> holders;
    std::vector<Pointer<ShadowMesh>> shadows;
};

// Places the skier's meshes and shadow holders dz further down the slope
// than where they were made.
void MoveSkier(SkierShadow& skier, const Vector3f (&made)[5], float dz)
{
    for (int g = 0; g < 5; ++g)
    {
        const Vector3f at = made[g] + Vector3f(0.0f, -0.3f * dz, dz);
        skier.sources[static_cast<std::size_t>(g)]->world.SetTranslate(at);
        skier.holders[static_cast<std::size_t>(g)]->world.SetTranslate(at);
    }
}

void Run(benchmark::State& state, bool sse, bool skiing = false)
{
    SkierShadow skier(sse);
    Vector3f made[5];
    for (int g = 0; g < 5; ++g)
        made[g] = skier.holders[static_cast<std::size_t>(g)]->world.GetTranslate();
    double time = 0.0;
    int frame = 0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        // Down the slope and back up to the top after 100 m.
        if (skiing)
            MoveSkier(skier, made, 0.4f * static_cast<float>(frame++ % 250) - 50.0f);
        for (const Pointer<ShadowMesh>& shadow : skier.shadows)
            benchmark::DoNotOptimize(shadow->GetController(0)->Update(time));
        benchmark::DoNotOptimize(skier.shadows[0]->GetVertices()->GetData());
    }
    // A frame that found no ground would have measured nothing.
    for (const Pointer<ShadowMesh>& shadow : skier.shadows)
    {
        if (shadow->GetVertices()->GetData()[0] == Vector3f::ZERO)
            state.SkipWithError("the shadow found no ground");
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}

void BM_ShadowMeshPlain(benchmark::State& state)
{
    Run(state, false);
}

// The peer: the same frame on the SSE path.
void BM_ShadowMeshSse(benchmark::State& state)
{
    Run(state, true);
}

// The SSE path (the game's) while the skier moves.
void BM_ShadowMeshSkiing(benchmark::State& state)
{
    Run(state, true, true);
}

BENCHMARK(BM_ShadowMeshPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowMeshSse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowMeshSkiing)->Unit(benchmark::kMicrosecond);

} // namespace
