// Smoothed mesh normals: the pairwise form against the grid form that
// TriMesh::UpdateModelNormals uses (both give the same bits).
#include "engine/runtime/system/System.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace
{

// A wavy sheet of quads, each with its own four vertex copies (as a mesh
// with hard edges in its texture coordinates has), about `vertices` in all.
struct Sheet
{
    std::vector<Fm3::Vector3f> positions;
    std::vector<int> indices;
};

Sheet MakeSheet(int vertices)
{
    Sheet sheet;
    const int side = static_cast<int>(std::sqrt(static_cast<double>(vertices) / 4.0));
    auto at = [](int x, int z)
    {
        const float fx = static_cast<float>(x) * 0.5f;
        const float fz = static_cast<float>(z) * 0.5f;
        return Fm3::Vector3f(fx, std::sin(fx * 0.3f) * std::cos(fz * 0.2f), fz);
    };
    for (int z = 0; z < side; ++z)
    {
        for (int x = 0; x < side; ++x)
        {
            const int base = static_cast<int>(sheet.positions.size());
            sheet.positions.push_back(at(x, z));
            sheet.positions.push_back(at(x + 1, z));
            sheet.positions.push_back(at(x + 1, z + 1));
            sheet.positions.push_back(at(x, z + 1));
            sheet.indices.insert(sheet.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    return sheet;
}

void NormalsByPairs(benchmark::State& state)
{
    const Sheet sheet = MakeSheet(static_cast<int>(state.range(0)));
    std::vector<Fm3::Vector3f> normals(sheet.positions.size());
    for (auto _ : state)
    {
        Fm3::TriMesh::ComputeNormalsByPairs(static_cast<int>(sheet.positions.size()), sheet.positions.data(),
                                            static_cast<int>(sheet.indices.size()), sheet.indices.data(),
                                            normals.data());
        benchmark::DoNotOptimize(normals.data());
    }
    state.counters["vertices"] = static_cast<double>(sheet.positions.size());
}
// Quadratic: measured up to 10,000 vertices, where the grid form already
// wins by far.
BENCHMARK(NormalsByPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// UpdateModelNormals of a mesh, as the engine runs it.
void UpdateModelNormals(benchmark::State& state)
{
    const Sheet sheet = MakeSheet(static_cast<int>(state.range(0)));
    const int count = static_cast<int>(sheet.positions.size());
    auto* positions = static_cast<Fm3::Vector3f*>(Fm3::System::Allocate(sizeof(Fm3::Vector3f) * count));
    for (int i = 0; i < count; ++i)
        new (positions + i) Fm3::Vector3f(sheet.positions[i]);
    const int indexCount = static_cast<int>(sheet.indices.size());
    auto* indices = static_cast<std::int32_t*>(Fm3::System::Allocate(sizeof(std::int32_t) * indexCount));
    for (int i = 0; i < indexCount; ++i)
        indices[i] = sheet.indices[i];
    Fm3::Pointer<Fm3::TriMesh> mesh(new Fm3::TriMesh(new Fm3::Vector3fArray(count, positions, 1),
                                                     new Fm3::IntArray(indexCount, indices, 1), true, false));
    for (auto _ : state)
    {
        mesh->UpdateModelNormals();
        benchmark::DoNotOptimize(mesh->GetNormals()->GetData());
    }
    state.counters["vertices"] = static_cast<double>(count);
}
BENCHMARK(UpdateModelNormals)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
