// The physics world's fixed step and its broad phase.
//
// BM_PhysicsStep: one Step of a world of 20 awake bodies without contacts
// (gravity, drag, never asleep); the budget is 10 microseconds a step.
// BM_GridPass against BM_BruteForcePass: 20 moving boxes among 1000 static
// ones, per pass the dynamic grid refilled with the moving boxes (each
// collecting its earlier neighbours) and the static grid queried for each,
// against an overlap test of every moving box with every static box and
// every earlier moving box. Both find the same pairs.
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/Array.h"
#include "game/physics/body/CollisionProxy.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/broadphase/SpatialHashGrid.h"
#include "game/physics/collision/CollisionShape.h"
#include "game/physics/world/PhysicsWorld.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

} // namespace
