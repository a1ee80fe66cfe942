// One million random positions drawn from a 512 x 512 distribution map, two
// uniform numbers per draw, against std::discrete_distribution over the same
// 262,144 cell weights (a cell index per draw, turned into the cell's corner),
// both fed by the same generator; and the tables each needs before its
// first draw.
#include "game/terrain/distribution/DistributionMap.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/services/image/Picture.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{

// Times two ways of picking cells in proportion to the same byte weights, with the draws and the
// table building measured separately. Weights makes the picture, Rectangle the ground it covers,
// and MakeMap joins the two and computes the tables, so the map it returns is ready for
// SamplePosition. The standard library's side reads Weights directly and turns the cell index into
// a position itself. Side and Extent tie both sides together: 2048 / 512 gives cells 4 units wide.
constexpr int Side = 512;
constexpr int Draws = 1000000;
constexpr float Extent = 2048.0f;

// Serves a vector as a picture of one byte per pixel. The width and height are constants, so the
// vector has to hold Side * Side bytes; the pointer from GetData is good only while the picture
// lives.
class PlainPicture : public Fm3::Picture
{
public:
    explicit PlainPicture(std::vector<std::uint8_t> values) : bytes(std::move(values)) {}
    const std::uint8_t* GetData() const override { return bytes.data(); }
    int GetWidth() const override { return Side; }
    int GetHeight() const override { return Side; }
    int GetBytesPerPixel() const override { return 1; }

private:
    std::vector<std::uint8_t> bytes;
};

// Bright blobs on a dark ground, as a painted vegetation map would be.
std::vector<std::uint8_t> Weights()
{
    std::vector<std::uint8_t> values(static_cast<std::size_t>(Side) * Side);
    for (int z = 0; z < Side; ++z)
    {
        for (int x = 0; x < Side; ++x)
        {
            // Values up to 0.2 become weight 0, which is never drawn by the discrete distribution.
            // Above that the weight climbs by 300 per unit: 0.7 gives 150. The cap matters since
            // the sum can reach nearly 1.3, or 330, too much for a byte.
            const double s = std::sin(x * 0.037) * std::cos(z * 0.029) + 0.3 * std::sin((x + z) * 0.011);
            values[static_cast<std::size_t>(z) * Side + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(s > 0.2 ? std::min(255.0, (s - 0.2) * 300.0) : 0.0);
        }
    }
    return values;
}

Fm3::Pointer<Fm3::TriMesh> Rectangle()
{
    auto* vertices = static_cast<Fm3::Vector3f*>(Fm3::SystemCalls::Allocate(4 * sizeof(Fm3::Vector3f)));
    vertices[0] = Fm3::Vector3f(0.0f, 0.0f, 0.0f);
    vertices[1] = Fm3::Vector3f(Extent, 0.0f, 0.0f);
    vertices[2] = Fm3::Vector3f(0.0f, 0.0f, Extent);
    vertices[3] = Fm3::Vector3f(Extent, 0.0f, Extent);
    auto* indices = static_cast<std::int32_t*>(Fm3::SystemCalls::Allocate(6 * sizeof(std::int32_t)));
    // The two triangles share the edge from vertex 1 to vertex 2 and are wound alike, so both face
    // up along +y.
    const std::int32_t triangles[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        indices[i] = triangles[i];
    return Fm3::Pointer<Fm3::TriMesh>(
        new Fm3::TriMesh(new Fm3::Vector3fArray(4, vertices), new Fm3::IntArray(6, indices), false, false));
}

std::unique_ptr<Fm3::DistributionMap> MakeMap()
{
    Fm3::Pointer<Fm3::TriMesh> mesh = Rectangle();
    auto map = std::make_unique<Fm3::DistributionMap>(new PlainPicture(Weights()), mesh.Get());
    map->ComputeDistribution();
    return map;
}

void BM_DistributionMapDraws(benchmark::State& state)
{
    const std::unique_ptr<Fm3::DistributionMap> map = MakeMap();
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < Draws; ++i)
        {
            Fm3::Vector3f position;
            // Drawn in its own statement because the order in which arguments are evaluated is
            // unspecified; this way the first number is always the first argument.
            const double u = unit(random);
            if (map->SamplePosition(u, unit(random), position, nullptr, nullptr))
                sum += position.x + position.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_DistributionMapDraws)->Unit(benchmark::kMillisecond);

void BM_DiscreteDistributionDraws(benchmark::State& state)
{
    const std::vector<std::uint8_t> weights = Weights();
    std::discrete_distribution<int> cells(weights.begin(), weights.end());
    std::mt19937 random(1);
    const float cell = Extent / Side;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < Draws; ++i)
        {
            const int index = cells(random);
            // Undoes the row-by-row layout of Weights. Index 1030 is column 1030 % 512 = 6 and row
            // 1030 / 512 = 2, so the corner is at x = 24, z = 8. The division has to stay in
            // integers.
            sum += static_cast<float>(index % Side) * cell + static_cast<float>(index / Side) * cell;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_DiscreteDistributionDraws)->Unit(benchmark::kMillisecond);

void BM_DistributionMapTables(benchmark::State& state)
{
    const std::unique_ptr<Fm3::DistributionMap> map = MakeMap();
    for (auto _ : state)
    {
        // The map already has its tables from MakeMap; each pass computes them afresh, without the
        // cost of making the picture or the mesh.
        map->ComputeDistribution();
        benchmark::DoNotOptimize(map->GetCumulative().data());
    }
}
BENCHMARK(BM_DistributionMapTables)->Unit(benchmark::kMillisecond);

void BM_DiscreteDistributionTables(benchmark::State& state)
{
    const std::vector<std::uint8_t> weights = Weights();
    for (auto _ : state)
    {
        // Built and destroyed in every pass, so freeing the tables is part of the time.
        std::discrete_distribution<int> cells(weights.begin(), weights.end());
        benchmark::DoNotOptimize(&cells);
    }
}
BENCHMARK(BM_DiscreteDistributionTables)->Unit(benchmark::kMillisecond);

} // namespace
