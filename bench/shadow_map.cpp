// The two computations the shadow-map pass runs every drawn frame: the
// focused body of a race camera (narrowed as the pass narrows it: sides at
// 0.55, far plane at 50) inside a 1 km scene bound, and the light view and
// warped projection that fit it into the map. Together they must stay well
// under 50 microseconds a frame.
#include "engine/effects/ShadowMapEffect.h"
#include "engine/effects/shadow/ShadowMatrix.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <benchmark/benchmark.h>

namespace
{

using namespace Fm3;

const BodyPoint eye{120.0, 35.0, -480.0};
const BodyPoint view = BodyPoint{0.15, -0.35, 1.0}.Normalized();
const Vector3f light(0.3f, -0.8f, 0.52f);

// Clip space back to the world for a camera at eye looking along view.
void InverseEye(float out[16])
{
    const double tanX = 0.55, tanY = 0.41, nearDistance = 0.5, farDistance = 50.0;
    const BodyPoint right = view.Cross({0.0, 1.0, 0.0}).Normalized();
    const BodyPoint up = right.Cross(view);
    ShadowMatrix inverseProjection;
    inverseProjection.m[0] = tanX;
    inverseProjection.m[5] = tanY;
    inverseProjection.m[14] = -1.0;
    const double k = -2.0 * farDistance * nearDistance / (farDistance - nearDistance);
    inverseProjection.m[11] = 1.0 / k;
    inverseProjection.m[15] = -(farDistance + nearDistance) / (farDistance - nearDistance) / k;
    ShadowMatrix toWorld = ShadowMatrix::Identity();
    const BodyPoint rows[3] = {right, up, -view};
    for (int r = 0; r < 3; ++r)
    {
        toWorld.m[4 * r + 0] = rows[r].x;
        toWorld.m[4 * r + 1] = rows[r].y;
        toWorld.m[4 * r + 2] = rows[r].z;
    }
    toWorld.m[12] = eye.x;
    toWorld.m[13] = eye.y;
    toWorld.m[14] = eye.z;
    (inverseProjection * toWorld).ToFloats(out);
}

Pointer<SphereBV> SceneBound()
{
    Pointer<SphereBV> bound(new SphereBV);
    bound->SetCenter(Vector3f(0.0f, -50.0f, 0.0f));
    bound->SetRadius(1000.0f);
    return bound;
}

Vector3f Floats(const BodyPoint& p)
{
    return Vector3f(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

void BM_ShadowMapFrame(benchmark::State& state)
{
    float inverseEye[16];
    InverseEye(inverseEye);
    const Pointer<SphereBV> bound = SceneBound();
    Pointer<Vector3fArray> points;
    float lightView[16], lightProjection[16];
    for (auto _ : state)
    {
        ShadowMapEffect::ComputeFocusedBody(inverseEye, light, bound, points);
        const bool fitted = ShadowMapEffect::ComputeLightSpaceMatrices(points, Floats(eye), Floats(view),
                                                                       light, lightView, lightProjection);
        benchmark::DoNotOptimize(fitted);
        benchmark::DoNotOptimize(lightProjection[0]);
    }
    state.counters["points"] = points ? points->GetQuantity() : 0;
}
BENCHMARK(BM_ShadowMapFrame)->Unit(benchmark::kMicrosecond);

void BM_FocusedBody(benchmark::State& state)
{
    float inverseEye[16];
    InverseEye(inverseEye);
    const Pointer<SphereBV> bound = SceneBound();
    Pointer<Vector3fArray> points;
    for (auto _ : state)
    {
        ShadowMapEffect::ComputeFocusedBody(inverseEye, light, bound, points);
        benchmark::DoNotOptimize(points->GetData());
    }
}
BENCHMARK(BM_FocusedBody)->Unit(benchmark::kMicrosecond);

void BM_LightSpaceMatrices(benchmark::State& state)
{
    float inverseEye[16];
    InverseEye(inverseEye);
    Pointer<Vector3fArray> points;
    ShadowMapEffect::ComputeFocusedBody(inverseEye, light, SceneBound(), points);
    float lightView[16], lightProjection[16];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ShadowMapEffect::ComputeLightSpaceMatrices(
            points, Floats(eye), Floats(view), light, lightView, lightProjection));
    }
}
BENCHMARK(BM_LightSpaceMatrices)->Unit(benchmark::kMicrosecond);

} // namespace
