// The physics world's fixed step and its broad phase.
//
// BM_PhysicsStep: one Step of a world of 20 awake bodies without contacts
// (gravity, drag, never asleep); the budget is 10 microseconds a step.
// BM_GridPass against BM_BruteForcePass: 20 moving boxes among 1000 static
// ones, per pass the dynamic grid refilled with the moving boxes (each
// collecting its earlier neighbours) and the static grid queried for each,
// against an overlap test of every moving box with every static box and
// every earlier moving box. Both find the same pairs.
// BM_ChainTerrainProbes: the terrain probes of the collision pass for a
// 16-body chain joined by 15 limited ball joints, lying across a generated
// 10,000-triangle slope with terrain collision on for every body (a crashed
// skier's rig): 512 ContactAt probes per pass (8 vertices and 24 edge samples
// a body) with the contacts they record; the budget is 100 ns a probe.
// BM_ContactSort against BM_StdSortContacts: 200 contacts of one step sorted
// deepest first, against std::sort of the same array (within 1.5 times).
#include "bench/SlopedField.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/physics/body/CollisionProxy.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/broadphase/SpatialHashGrid.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/collision/CollisionShape.h"
#include "game/physics/collision/Contact.h"
#include "game/physics/collision/ContactSort.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/world/PhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

// A box of half extents (a, b, c): bounds only, all the step needs.
class BenchBoxShape : public Fm3::CollisionShape
{
public:
    BenchBoxShape(float a, float b, float c) : half{a, b, c}
    {
        unitInertia = Fm3::Matrix3f((b * b + c * c) / 3.0f, 0, 0, 0, (a * a + c * c) / 3.0f, 0, 0, 0,
                                    (a * a + b * b) / 3.0f);
    }
    bool Contains(const Fm3::Vector3f&) const override { return false; }
    void BuildMesh(Fm3::Array<Fm3::Vector3f>&, Fm3::Array<int>&) const override {}
    void ComputeBounds(const Fm3::Vector3f& centre, const Fm3::Matrix3f& r, float box[6]) const override
    {
        const float c[3] = {centre.x, centre.y, centre.z};
        for (int i = 0; i < 3; ++i)
        {
            const float extent =
                std::fabs(r(i, 0)) * half[0] + std::fabs(r(i, 1)) * half[1] + std::fabs(r(i, 2)) * half[2];
            box[i] = c[i] - extent;
            box[i + 3] = c[i] + extent;
        }
    }
    bool ComputeSurfaceContact(const Fm3::Vector3f&, Fm3::SurfaceContact&) const override { return false; }

private:
    float half[3];
};

void BM_PhysicsStep(benchmark::State& state)
{
    BenchBoxShape shape(0.3f, 0.1f, 0.8f);
    Fm3::PhysicsWorld world(0.01f, 0.0f, -5.41f, 0.0f);
    Fm3::RandomGenerator random(1);
    auto unit = [&random] { return static_cast<float>(random.NextUnit()); };
    for (int i = 0; i < 20; ++i)
    {
        const float mass = 1.0f + 4.0f * unit();
        auto* body = new Fm3::RigidBody(&shape, shape.unitInertia * mass, mass,
                                        Fm3::Vector3f(10.0f * unit(), 2.0f * unit(), 10.0f * unit()),
                                        Fm3::Matrix3f(Fm3::Vector3f(0.0f, 0.6f, 0.8f), unit()), false, i % 3);
        body->neverSleep = true;
        body->linearDrag = 0.05f; // a terminal velocity keeps the run bounded
        body->angularDrag = 0.05f;
        body->momentum = Fm3::Vector3f(unit() - 0.5f, unit(), unit() - 0.5f);
        body->angularMomentum = Fm3::Vector3f(unit(), unit() - 0.5f, unit());
        world.AddBody(body);
    }
    for (auto _ : state)
    {
        world.Step(false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// 1000 static boxes over a 100 m square and 20 boxes moving through them.
struct BoxField
{
    BoxField()
    {
        Fm3::RandomGenerator random(2);
        auto unit = [&random] { return static_cast<float>(random.NextUnit()); };
        for (int i = 0; i < 1000; ++i)
        {
            const float x = 100.0f * unit(), y = 3.0f * unit(), z = 100.0f * unit();
            const float a = 0.2f + 1.5f * unit(), b = 0.2f + 1.0f * unit(), c = 0.2f + 1.5f * unit();
            statics.push_back(Proxy(x - a, y - b, z - c, x + a, y + b, z + c));
        }
        for (int i = 0; i < 20; ++i)
        {
            moving.push_back(Proxy(0, 0, 0, 0, 0, 0));
            start.push_back(Fm3::Vector3f(100.0f * unit(), 3.0f * unit(), 100.0f * unit()));
        }
    }

    static std::unique_ptr<Fm3::CollisionProxy> Proxy(float x0, float y0, float z0, float x1, float y1,
                                                      float z1)
    {
        auto proxy = std::make_unique<Fm3::CollisionProxy>(nullptr);
        const float box[6] = {x0, y0, z0, x1, y1, z1};
        for (int i = 0; i < 6; ++i)
            proxy->box[i] = box[i];
        return proxy;
    }

    // Moves the moving boxes to their places of pass n: neighbours of a
    // skier's rig, a metre or so each, drifting down the field.
    void Place(int n)
    {
        for (std::size_t i = 0; i < moving.size(); ++i)
        {
            const Fm3::Vector3f p = start[i];
            const float x = std::fmod(p.x + 0.05f * static_cast<float>(n), 100.0f);
            const float z = std::fmod(p.z + 0.03f * static_cast<float>(n), 100.0f);
            float* box = moving[i]->box;
            box[0] = x - 0.5f;
            box[1] = p.y - 0.8f;
            box[2] = z - 0.3f;
            box[3] = x + 0.5f;
            box[4] = p.y + 0.8f;
            box[5] = z + 0.3f;
        }
    }

    std::vector<std::unique_ptr<Fm3::CollisionProxy>> statics;
    std::vector<std::unique_ptr<Fm3::CollisionProxy>> moving;
    std::vector<Fm3::Vector3f> start;
};

bool Overlap(const float* a, const float* b)
{
    return a[0] <= b[3] && a[3] >= b[0] && a[1] <= b[4] && a[4] >= b[1] && a[2] <= b[5] && a[5] >= b[2];
}

struct GridPass
{
    GridPass() : staticGrid(18, 1.0f), dynamicGrid(15, 2.0f), candidates(32, 32)
    {
        for (auto& proxy : field.statics)
            staticGrid.Insert(proxy.get(), nullptr);
    }

    long Run(int n)
    {
        field.Place(n);
        long pairs = 0;
        dynamicGrid.Clear();
        for (auto& proxy : field.moving)
        {
            candidates.SetQuantity(0);
            dynamicGrid.Insert(proxy.get(), &candidates);
            pairs += candidates.GetQuantity();
            candidates.SetQuantity(0);
            staticGrid.Query(proxy.get(), candidates);
            pairs += candidates.GetQuantity();
        }
        return pairs;
    }

    BoxField field;
    Fm3::SpatialHashGrid staticGrid;
    Fm3::SpatialHashGrid dynamicGrid;
    Fm3::Array<Fm3::CollisionProxy*> candidates;
};

long BruteForce(BoxField& field, int n)
{
    field.Place(n);
    long pairs = 0;
    for (std::size_t i = 0; i < field.moving.size(); ++i)
    {
        const float* box = field.moving[i]->box;
        for (std::size_t j = 0; j < i; ++j)
            pairs += Overlap(box, field.moving[j]->box) ? 1 : 0;
        for (const auto& other : field.statics)
            pairs += Overlap(box, other->box) ? 1 : 0;
    }
    return pairs;
}

void BM_GridPass(benchmark::State& state)
{
    GridPass pass;
    BoxField peer;
    long found = 0;
    for (int n = 0; n < 200; ++n)
    {
        const long pairs = pass.Run(n);
        if (pairs != BruteForce(peer, n))
        {
            state.SkipWithError("the grids and the brute-force scan disagree");
            return;
        }
        found += pairs;
    }
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pass.Run(n++));
    state.counters["pairs/pass"] = static_cast<double>(found) / 200.0;
}
BENCHMARK(BM_GridPass)->Unit(benchmark::kMicrosecond);

void BM_BruteForcePass(benchmark::State& state)
{
    BoxField field;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(BruteForce(field, n++));
}
BENCHMARK(BM_BruteForcePass)->Unit(benchmark::kMicrosecond);

// A slope of 100 x 50 cells of 1 m, two triangles each: 10,000 triangles
// falling 0.3 per metre of z, with bumps.
Fm3::Pointer<Fm3::TriMesh> MakeSlope()
{
    return MakeSlopedField(100, 50, 1.0f);
}

// 16 boxes in a row across the slope, each sunk a centimetre into it, joined
// end to end; neighbours do not collide with each other.
struct ChainOnSlope
{
    static constexpr int Bodies = 16;

    ChainOnSlope() : shape(0.25f, 0.08f, 0.12f), world(0.01f, 0.0f, -5.41f, 0.0f)
    {
        terrain.AddMesh(MakeSlope());
        terrain.Build();
        float box[6];
        shape.ComputeBounds(Fm3::Vector3f::ZERO, Fm3::Matrix3f::IDENTITY, box);
        shape.BuildLookupGrid((box[3] - box[0]) * 0.25f, (box[4] - box[1]) * 0.25f,
                              (box[5] - box[2]) * 0.25f);
        world.GetTerrains().Append(&terrain);
        Fm3::RigidBody* previous = nullptr;
        for (int i = 0; i < Bodies; ++i)
        {
            Fm3::Vector3f at(40.0f + 0.5f * static_cast<float>(i), 0.0f, 25.0f);
            Fm3::Vector3f normal;
            int id = 0;
            at.y = terrain.HeightAt(at, normal, id, true) + 0.08f - 0.01f;
            const float mass = 2.0f;
            auto* body = new Fm3::RigidBody(&shape, shape.unitInertia * mass, mass, at,
                                            Fm3::Matrix3f::IDENTITY, false, 1 + i % 2);
            body->friction = 0.6f;
            body->staticThreshold = 0.1f;
            body->neverSleep = true;
            world.AddBody(body);
            if (previous)
            {
                Fm3::DisableCollision(*previous, *body);
                world.AddJoint(new Fm3::BallJoint(
                    previous, body, Fm3::Vector3f(0.25f, 0.0f, 0.0f), Fm3::Vector3f(-0.25f, 0.0f, 0.0f),
                    Fm3::Matrix3f::IDENTITY, Fm3::Matrix3f::IDENTITY, 0.05f, 0.05f, 0.05f, 0.0f, 0.0f, 0.0f));
            }
            previous = body;
        }
    }

    Fm3::TerrainQuadtree terrain;
    Fm3::BoxShape shape;
    Fm3::PhysicsWorld world;
};

void BM_ChainTerrainProbes(benchmark::State& state)
{
    auto chain = std::make_unique<ChainOnSlope>();
    Fm3::PhysicsWorld& world = chain->world;
    const Fm3::Array<Fm3::RigidBody*>* groups[2] = {&world.GetGroup(1), &world.GetGroup(2)};
    const int probes =
        ChainOnSlope::Bodies * (chain->shape.vertices.GetQuantity() + chain->shape.edges.GetQuantity() / 2);
    // The terrain part of the collision pass: every body against the slope.
    auto probeAll = [&]
    {
        world.GetContacts().SetQuantity(0);
        for (const Fm3::Array<Fm3::RigidBody*>* group : groups)
        {
            for (int i = 0; i < group->GetQuantity(); ++i)
                world.CollideWithTerrain((*group)[i], &chain->terrain, 0);
        }
    };
    probeAll();
    if (world.GetContacts().GetQuantity() == 0)
    {
        state.SkipWithError("the chain does not touch the slope");
        return;
    }
    for (auto _ : state)
    {
        probeAll();
        benchmark::DoNotOptimize(world.GetContacts().GetQuantity());
    }
    state.SetItemsProcessed(state.iterations() * probes);
    state.counters["contacts/pass"] = static_cast<double>(world.GetContacts().GetQuantity());
    // Seconds per probe, shown in nanoseconds.
    state.counters["ns/probe"] =
        benchmark::Counter(static_cast<double>(probes) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainTerrainProbes)->Unit(benchmark::kMicrosecond);

// 200 contacts of one step: depths of a few millimetres with repeats, as the
// flat faces of a rig give them.
std::vector<Fm3::Contact> StepContacts()
{
    std::vector<Fm3::Contact> contacts(200);
    std::uint32_t state = 2024;
    for (std::size_t i = 0; i < contacts.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        contacts[i].depth = 0.0005f * static_cast<float>((state >> 8) % 64) - 0.002f;
        contacts[i].id = static_cast<int>(i);
    }
    return contacts;
}

void BM_ContactSort(benchmark::State& state)
{
    const std::vector<Fm3::Contact> recorded = StepContacts();
    std::vector<Fm3::Contact> work = recorded;
    for (auto _ : state)
    {
        std::copy(recorded.begin(), recorded.end(), work.begin());
        Fm3::ContactSort::Sort(work.data(), static_cast<int>(work.size()));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(recorded.size()));
}
BENCHMARK(BM_ContactSort);

void BM_StdSortContacts(benchmark::State& state)
{
    const std::vector<Fm3::Contact> recorded = StepContacts();
    std::vector<Fm3::Contact> work = recorded;
    for (auto _ : state)
    {
        std::copy(recorded.begin(), recorded.end(), work.begin());
        std::sort(work.begin(), work.end(),
                  [](const Fm3::Contact& a, const Fm3::Contact& b) { return a.depth > b.depth; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(recorded.size()));
}
BENCHMARK(BM_StdSortContacts);

} // namespace
