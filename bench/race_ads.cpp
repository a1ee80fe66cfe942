// Finding a race ad's world rectangles on a mesh of 100,000 triangles
// (RaceAd::BuildRectangles), once per mesh kind; the budget is 1 s a mesh,
// as it runs once when a race scene is set up. "rectangles" is the number
// the mesh yields.
//   banners: 50,000 separate quads that each map the whole texture, so all
//            triangles are candidates of one texture tile;
//   tiled:   a grid of 250 x 200 quads with shared corners, the texture once
//            on every quad: 50,000 tiles of one rectangle each;
//   terrain: the same grid under the texture stretched once across it: a
//            quarter of the triangles form one group and one rectangle.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/texture/StaticImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "game/app/ads/RaceAd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

using Fm3::Pointer;
using Fm3::Vector2f;
using Fm3::Vector3f;

namespace
{

const int Columns = 250;
const int Rows = 200; // 2 x 250 x 200 = 100,000 triangles

enum Kind
{
    Banners,
    Tiled,
    Terrain
};

template <typename T>
T* Block(const std::vector<T>& values)
{
    auto* block = static_cast<T*>(Fm3::SystemCalls::Allocate(sizeof(T) * values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return block;
}

Fm3::TriMesh* MakeMesh(Kind kind, Fm3::SceneObject* image)
{
    std::vector<Vector3f> positions;
    std::vector<Vector2f> coordinates;
    std::vector<std::int32_t> indices;
    auto height = [](int column, int row) { return 0.3f * static_cast<float>((column * 7 + row * 13) % 5); };
    if (kind == Banners)
    {
        for (int row = 0; row < Rows; ++row)
        {
            for (int column = 0; column < Columns; ++column)
            {
                const std::int32_t first = static_cast<std::int32_t>(positions.size());
                const float x = 6.0f * static_cast<float>(column);
                const float z = -6.0f * static_cast<float>(row);
                for (const Vector2f uv : {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)})
                {
                    coordinates.push_back(uv);
                    positions.emplace_back(x + 4.0f * uv.x, 2.0f - uv.y + height(column, row), z);
                }
                indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
            }
        }
    }
    else
    {
        for (int row = 0; row <= Rows; ++row)
        {
            for (int column = 0; column <= Columns; ++column)
            {
                positions.emplace_back(2.0f * static_cast<float>(column), height(column, row),
                                       -2.0f * static_cast<float>(row));
                if (kind == Tiled)
                    coordinates.emplace_back(static_cast<float>(column), static_cast<float>(row));
                else
                    coordinates.emplace_back(static_cast<float>(column) / Columns,
                                             static_cast<float>(row) / Rows);
            }
        }
        for (int row = 0; row < Rows; ++row)
        {
            for (int column = 0; column < Columns; ++column)
            {
                const std::int32_t a = row * (Columns + 1) + column;
                const std::int32_t b = a + 1;
                const std::int32_t c = a + Columns + 1;
                const std::int32_t d = c + 1;
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        }
    }
    auto* mesh =
        new Fm3::TriMesh(new Fm3::Vector3fArray(static_cast<int>(positions.size()), Block(positions)),
                         new Fm3::IntArray(static_cast<int>(indices.size()), Block(indices)), false, false);
    auto* effect = new Fm3::Effect;
    effect->AppendTexture(new Fm3::Texture(image));
    effect->AppendTextureCoordinates(
        new Fm3::Vector2fArray(static_cast<int>(coordinates.size()), Block(coordinates)));
    mesh->AttachEffect(effect);
    mesh->UpdateTransformsAndBounds(0.0, true);
    return mesh;
}

void BM_BuildRectangles(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    Pointer<Fm3::SceneObject> image(new Fm3::StaticImageDefinition);
    Pointer<Fm3::Node> root(new Fm3::Node);
    Pointer<Fm3::TriMesh> mesh(MakeMesh(kind, image));
    const float rect[4] = {0.25f, 0.25f, 0.75f, 0.75f};
    std::unique_ptr<RaceAd> ad;
    int rectangles = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ad = std::make_unique<RaceAd>(nullptr, image, root, rect, 1, 1);
        state.ResumeTiming();
        ad->BuildRectangles(mesh);
        rectangles = ad->GetRectangleCount();
    }
    state.counters["rectangles"] = rectangles;
    state.SetLabel(kind == Banners ? "banners" : kind == Tiled ? "tiled" : "terrain");
}

} // namespace

BENCHMARK(BM_BuildRectangles)->Arg(Banners)->Arg(Tiled)->Arg(Terrain)->Unit(benchmark::kMillisecond);
