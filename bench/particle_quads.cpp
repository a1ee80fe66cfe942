// The quad build of a particles mesh: 1000 live particles streaked against
// the previous camera (mode 2, the falling snow), as every camera that
// draws the mesh rebuilds them (the budget is 0.2 ms a build).
// BM_ParticleQuadsFacing builds the same particles camera-facing (mode 0)
// for comparison.
#include "engine/effects/particles/Particles.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/camera/Camera.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

constexpr int ParticleCount = 1000;

class BenchCamera : public Fm3::Camera
{
public:
    BenchCamera()
    {
        SetFrustum(-0.55f, 0.55f, -0.4f, 0.4f, 1.0f, 1000.0f);
        UpdateTransformsAndBounds(0.0, true);
    }
};

// Flakes spread through a 60 x 40 x 60 box in front of the camera, each
// falling and drifting a little.
Fm3::Pointer<Fm3::Particles> MakeSnow(int mode)
{
    Fm3::Pointer<Fm3::Particles> mesh(new Fm3::Particles(ParticleCount, nullptr, 2));
    mesh->SetBillboardMode(mode);
    Fm3::Vector3f* positions = mesh->GetPositions()->GetData();
    Fm3::Vector3f* motion = mesh->GetMotion()->GetData();
    float* sizes = mesh->GetSizes()->GetData();
    for (int i = 0; i < ParticleCount; ++i)
    {
        const float a = static_cast<float>(i);
        positions[i] = Fm3::Vector3f(30.0f * std::sin(a * 0.37f), 20.0f * std::cos(a * 0.11f),
                                     -31.0f + 29.0f * std::sin(a * 0.53f));
        motion[i] = Fm3::Vector3f(0.01f * std::cos(a), -0.05f, 0.01f * std::sin(a));
        sizes[i] = 0.05f;
    }
    mesh->SetTime(1.0);
    mesh->SetTime(1.02);
    mesh->SetActiveQuantity(ParticleCount);
    return mesh;
}

void RunBuild(benchmark::State& state, int mode)
{
    Fm3::Pointer<Fm3::Particles> mesh = MakeSnow(mode);
    Fm3::Pointer<BenchCamera> camera(new BenchCamera);
    float step = 0.0f;
    for (auto _ : state)
    {
        // The camera moves between builds, as it does between frames.
        step += 0.01f;
        camera->SetLocation(Fm3::Vector3f(step, 0.0f, 0.0f));
        camera->UpdateTransformsAndBounds(0.0, true);
        mesh->BuildQuads(camera);
        benchmark::DoNotOptimize(mesh->GetVertices()->GetData());
    }
    state.SetItemsProcessed(state.iterations() * ParticleCount);
}

void BM_ParticleQuadsStreaked(benchmark::State& state)
{
    RunBuild(state, 2);
}

void BM_ParticleQuadsFacing(benchmark::State& state)
{
    RunBuild(state, 0);
}

} // namespace

BENCHMARK(BM_ParticleQuadsStreaked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleQuadsFacing)->Unit(benchmark::kMicrosecond);
