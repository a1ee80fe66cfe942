#pragma once

// Doubles and a small fixture for the particle tests: a level ground that
// counts its rays, a light map with fixed answers, and a mesh with its
// system.

#include "engine/effects/particles/CollisionForce.h"
#include "engine/effects/particles/CubeEmitter.h"
#include "engine/effects/particles/DragForce.h"
#include "engine/effects/particles/EffectRandom.h"
#include "engine/effects/particles/GravityForce.h"
#include "engine/effects/particles/LightMapQuery.h"
#include "engine/effects/particles/LineEmitter.h"
#include "engine/effects/particles/ParticleEmitter.h"
#include "engine/effects/particles/ParticleForce.h"
#include "engine/effects/particles/ParticleSystem.h"
#include "engine/effects/particles/Particles.h"
#include "engine/effects/particles/PointEmitter.h"
#include "engine/effects/particles/WindBurstForce.h"
#include "engine/effects/particles/WindForce.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/state/ColorState.h"

#include <cstdint>
#include <vector>

namespace ParticleTesting
{

using namespace Fm3;

inline void InstallParticleFactories()
{
    SceneObject::InitializeFactory();
    SphereBV::InitializeFactory();
    BoxBV::InitializeFactory();
    ParticleSystem::InitializeFactory();
    ParticleEmitter::InitializeFactory();
    CubeEmitter::InitializeFactory();
    LineEmitter::InitializeFactory();
    PointEmitter::InitializeFactory();
    ParticleForce::InitializeFactory();
    GravityForce::InitializeFactory();
    WindForce::InitializeFactory();
    DragForce::InitializeFactory();
    CollisionForce::InitializeFactory();
    WindBurstForce::InitializeFactory();
}

// Level ground at a height, with normal (0, 1, 0); it records every ray.
class FlatGround : public GroundQuery
{
public:
    explicit FlatGround(float height, bool hits = true) : height(height), hits(hits) {}

    bool HeightAndNormal(GroundHit& out, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                         int flags) const override
    {
        rays.push_back({origin, direction, maxDistance, flags, out.parameter, out.surface});
        if (!hits)
            return false;
        out.point = Vector3f(origin.x, height, origin.z);
        out.normal = Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }

    struct Ray
    {
        Vector3f origin;
        Vector3f direction;
        float maxDistance;
        int flags;
        float presetParameter;
        std::int32_t presetSurface;
    };

    float height;
    bool hits;
    mutable std::vector<Ray> rays;
};

// Answers value everywhere inside x, z in [0, 10], -1 outside.
class SquareLightMap : public LightMapQuery
{
public:
    explicit SquareLightMap(std::int32_t value) : value(value) {}

    std::int32_t GetValue(float x, float z, bool bilinear) const override
    {
        lastBilinear = bilinear;
        return x >= 0.0f && x <= 10.0f && z >= 0.0f && z <= 10.0f ? value : -1;
    }

    std::int32_t value;
    mutable bool lastBilinear = true;
};

// The live count is the system's own; tests that place particles by hand
// set it.
class TestSystem : public ParticleSystem
{
public:
    using ParticleSystem::liveCount;
};

// A mesh of some capacity driven by a system.
struct MeshAndSystem
{
    explicit MeshAndSystem(int capacity, int grid = 2)
        : mesh(new Particles(capacity, nullptr, grid)), system(new TestSystem)
    {
        mesh->AttachController(system);
    }

    // Makes slot i a live particle at position with the given velocity.
    Particle& Place(int i, const Vector3d& position, const Vector3d& direction, double speed, double lifetime = 0.0)
    {
        Particle& p = system->GetParticles()[i];
        if (!p.alive)
            ++system->liveCount;
        p.alive = true;
        p.position = position;
        p.direction = direction;
        p.speed = speed;
        p.lifetime = lifetime;
        p.age = 0.0;
        return p;
    }

    Pointer<Particles> mesh;
    Pointer<TestSystem> system;
};

inline int CountAlive(ParticleSystem& system)
{
    int alive = 0;
    for (int i = 0; i < system.GetParticles().GetQuantity(); ++i)
        alive += system.GetParticles()[i].alive ? 1 : 0;
    return alive;
}

} // namespace ParticleTesting
