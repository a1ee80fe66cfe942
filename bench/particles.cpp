// One update of a particle system: 1000 live falling particles with gravity,
// wind and drag over a terrain quadtree as their ground (the budget is
// 0.5 ms: it runs every frame for up to two systems). BM_ParticleUpdateAboveGround
// moves them without touching the ground, to show the share of the rays.
#include "bench/SlopedField.h"
#include "engine/effects/particles/DragForce.h"
#include "engine/effects/particles/EffectRandom.h"
#include "engine/effects/particles/GravityForce.h"
#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/Particles.h"
#include "engine/effects/particles/WindForce.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{

// 100 x 100 cells of 2 m on a slope with bumps.
constexpr int Cells = 100;
constexpr float Cell = 2.0f;
constexpr int ParticleCount = 1000;

Fm3::Pointer<Fm3::TriMesh> MakeField()
{
    return MakeSlopedField(Cells, Cells, Cell);
}

const Fm3::TerrainQuadtree& Ground()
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

// The race's snow set-up over the field: every particle alive and falling,
// with a long life so that all of them stay for the whole run.
struct Snow
{
    Snow()
        : mesh(new Fm3::Particles(ParticleCount, nullptr, 2)), system(new Fm3::ParticleSystem),
          gravity(new Fm3::GravityForce), wind(new Fm3::WindForce), drag(new Fm3::DragForce)
    {
        gravity->strength = 20.0;
        wind->axis = Fm3::Vector3d(0, -1, 0);
        wind->spread = 0.6 * 3.141592653589793;
        wind->strengthMin = 0.1;
        wind->strengthMax = 3.5;
        wind->verticalScale = 0.2;
        drag->coefficient = 0.8;
        mesh->AttachController(system);
        system->AttachForce(gravity);
        system->AttachForce(wind);
        system->AttachForce(drag);
        Fm3::EffectRandom::Seed(1);
        Fm3::Array<Fm3::Particle>& pool = system->GetParticles();
        for (int i = 0; i < pool.GetQuantity(); ++i)
        {
            Fm3::Particle& p = pool[i];
            p.alive = true;
            p.position = Fm3::Vector3d(20.0 + 160.0 * Fm3::EffectRandom::NextUnit(), 0.0,
                                       20.0 + 160.0 * Fm3::EffectRandom::NextUnit());
            p.position.y = -0.3 * p.position.z + 5.0 * Fm3::EffectRandom::NextUnit();
            p.direction = Fm3::Vector3d(0, -1, 0);
            p.speed = 1.0;
            p.mass = 0.1;
            p.lifetime = 1e9;
            p.startSize = p.endSize = 0.1;
        }
    }

    Fm3::Pointer<Fm3::Particles> mesh;
    Fm3::Pointer<Fm3::ParticleSystem> system;
    Fm3::Pointer<Fm3::GravityForce> gravity;
    Fm3::Pointer<Fm3::WindForce> wind;
    Fm3::Pointer<Fm3::DragForce> drag;
};

void RunUpdates(benchmark::State& state, bool withGround)
{
    Snow snow;
    if (withGround)
        snow.system->AttachCollider(&Ground());
    double time = 1.0;
    snow.system->Update(time);
    for (auto _ : state)
    {
        time += 0.016;
        benchmark::DoNotOptimize(snow.system->Update(time));
    }
}

void BM_ParticleUpdate(benchmark::State& state)
{
    RunUpdates(state, true);
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

void BM_ParticleUpdateAboveGround(benchmark::State& state)
{
    RunUpdates(state, false);
}
BENCHMARK(BM_ParticleUpdateAboveGround)->Unit(benchmark::kMicrosecond);

} // namespace
