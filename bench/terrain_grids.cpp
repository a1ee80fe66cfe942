// The terrain's per-frame grids.
//
// BM_SlicedTerrainMoving: GridCulling::Update and SlicedMesh::PrepareIndices
// for a camera that moves every frame and crosses a cell every fifth, over a
// generated terrain of 200,000 triangles cut into cells of 50 m with a view
// distance of 600 m (the budget is 1 ms a frame).
// BM_SlicedTerrainUnmoved: the same for a camera that stays where it is
// (four comparisons; the budget is well below a microsecond).
// BM_ProximityGridCellChange: ProximityGrid::Update for a camera that enters
// another cell every frame, with 5,000 instances of an eco group batched into
// eco meshes, or left as they are (the budget is 1 ms an update).
#include "bench/SlopedField.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/Texture.h"
#include "game/terrain/grid/ProximityGrid.h"
#include "game/terrain/sliced/GridCulling.h"
#include "game/terrain/sliced/SlicedMesh.h"
#include "game/terrain/sliced/TerrainSlicer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

using namespace Fm3;

// 317 x 316 squares of 4 m: 200,344 triangles over 1268 m x 1264 m.
constexpr int FieldX = 317;
constexpr int FieldZ = 316;
constexpr float FieldCell = 4.0f;
constexpr float SliceCell = 50.0f;

Pointer<Camera> MakeCamera()
{
    Pointer<Camera> camera(new PerspectiveCamera);
    camera->SetFrustum(-0.55f, 0.55f, -0.41f, 0.41f, 1.0f, 1000.0f);
    return camera;
}

// Three metres above the slope at (x, z), looking down it (+z).
void Place(Camera* camera, float x, float z)
{
    Vector3f direction(0.0f, -0.3f, 1.0f);
    direction.Normalize();
    Vector3f up(0.0f, 1.0f, 0.3f);
    up.Normalize();
    camera->SetLocation(Vector3f(x, -0.3f * z + 3.0f, z));
    camera->SetAxes(Vector3f(-1.0f, 0.0f, 0.0f), up, direction);
    camera->UpdateTransformsAndBounds(0.0, true);
}

// The object system's start, once for the program: a second start while the
// terrain of an earlier benchmark lives would take its objects for ones made
// before the start and write them to a leak report in the current folder.
void StartObjectSystem()
{
    static const bool started = []
    {
        Main::Initialize();
        return true;
    }();
    (void)started;
}

struct SlicedTerrain
{
    SlicedTerrain()
    {
        StartObjectSystem();
        Pointer<TriMesh> field = MakeSlopedField(FieldX, FieldZ, FieldCell);
        mesh = TerrainSlicer::Slice(field, SliceCell, "trackShape");
        mesh->GetGridCulling()->SetViewDistance(600.0f);
        mesh->EnableSlicing(false);
        camera = MakeCamera();
    }

    Pointer<SlicedMesh> mesh;
    Pointer<Camera> camera;
};

SlicedTerrain& TheTerrain()
{
    static SlicedTerrain terrain;
    return terrain;
}

void BM_SlicedTerrainMoving(benchmark::State& state)
{
    SlicedTerrain& terrain = TheTerrain();
    GridCulling* culling = terrain.mesh->GetGridCulling();
    int frame = 0;
    std::int64_t changes = 0;
    for (auto _ : state)
    {
        // 10 m a frame along x across the middle of the terrain, back and forth.
        const int step = frame % 100;
        const float x = 100.0f + 10.0f * static_cast<float>(step < 50 ? step : 100 - step);
        Place(terrain.camera, x, 300.0f);
        culling->Update(terrain.camera);
        terrain.mesh->PrepareIndices();
        changes += culling->HasChanged() ? 1 : 0;
        ++frame;
        benchmark::DoNotOptimize(terrain.mesh->GetIndices()->GetQuantity());
    }
    state.counters["changed"] =
        benchmark::Counter(static_cast<double>(changes), benchmark::Counter::kAvgIterations);
    state.counters["indices"] = terrain.mesh->GetIndices()->GetQuantity();
    state.counters["cells"] = culling->GetVisibleCells().GetQuantity();
}
BENCHMARK(BM_SlicedTerrainMoving)->Unit(benchmark::kMicrosecond);

void BM_SlicedTerrainUnmoved(benchmark::State& state)
{
    SlicedTerrain& terrain = TheTerrain();
    GridCulling* culling = terrain.mesh->GetGridCulling();
    Place(terrain.camera, 500.0f, 300.0f);
    culling->Update(terrain.camera);
    terrain.mesh->PrepareIndices();
    for (auto _ : state)
    {
        culling->Update(terrain.camera);
        terrain.mesh->PrepareIndices();
        benchmark::DoNotOptimize(terrain.mesh->GetIndices()->GetQuantity());
    }
}
BENCHMARK(BM_SlicedTerrainUnmoved)->Unit(benchmark::kNanosecond);

template <typename T>
T* Block(const std::vector<T>& values)
{
    auto* block = static_cast<T*>(SystemCalls::Allocate(sizeof(T) * values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return block;
}

// A textured box standing on y = 0, placed at (x, z).
Pointer<TriMesh> Tree(Texture* texture, float x, float z)
{
    const std::vector<Vector3f> corners = {{-1, 0, -1}, {1, 0, -1}, {-1, 6, -1}, {1, 6, -1},
                                           {-1, 0, 1},  {1, 0, 1},  {-1, 6, 1},  {1, 6, 1}};
    const std::vector<std::int32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::vector<Vector2f> uvs;
    for (const Vector3f& c : corners)
        uvs.emplace_back(c.x, c.y);
    Pointer<TriMesh> tree(
        new TriMesh(new Vector3fArray(8, Block(corners)), new IntArray(36, Block(indices)), false, false));
    tree->AttachEffect(new TextureEffect(texture, new Vector2fArray(8, Block(uvs))));
    tree->local.SetTranslate(Vector3f(x, 0.0f, z));
    return tree;
}

void BM_ProximityGridCellChange(benchmark::State& state)
{
    StartObjectSystem();
    const bool batch = state.range(0) != 0;
    NullRenderer renderer(nullptr);
    Pointer<Texture> textures[2] = {Pointer<Texture>(new Texture), Pointer<Texture>(new Texture)};
    Pointer<Node> group(new Node);
    // 5,000 instances scattered over 2 km x 2 km, two textures.
    std::uint32_t seed = 12345u;
    const auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 5000; ++i)
        group->AttachChild(Tree(textures[i % 2], 2000.0f * next(), 2000.0f * next()));
    group->UpdateTransformsAndBounds(0.0, true);
    const float size[2] = {2000.0f, 2000.0f};
    const float origin[2] = {0.0f, 0.0f};
    ProximityGrid grid(&renderer, group, group, size, origin, batch, false, 100.0f);
    Pointer<Camera> camera = MakeCamera();
    int frame = 0;
    for (auto _ : state)
    {
        // A neighbouring cell every frame, back and forth along the middle.
        const int cell = 20 + frame % 6;
        camera->world.SetTranslate(Vector3f((static_cast<float>(cell) + 0.5f) * 44.0f, 10.0f, 1000.0f));
        grid.Update(camera);
        ++frame;
        benchmark::DoNotOptimize(group->GetUsedChildCount());
    }
    state.counters["cells"] = group->GetUsedChildCount();
}
BENCHMARK(BM_ProximityGridCellChange)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
