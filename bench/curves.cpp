// Look-ups on a track line of about 5000 samples, as the skier and camera
// code asks them every physics step, and the build of the table at load
// time. The nearest-point search is measured against a plain scan of every
// segment, the answer it approximates.
#include "engine/foundation/geometry/SegmentedCurvef.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace
{

// A slope winding down over 80 control points, about 5000 units long.
Fm3::BSplineCurvef MakeTrack()
{
    std::vector<Fm3::Vector3f> points;
    for (int i = 0; i < 80; ++i)
    {
        const float s = static_cast<float>(i);
        points.emplace_back(40.0f * std::sin(0.35f * s), -25.0f * s, 62.0f * s);
    }
    return Fm3::BSplineCurvef(static_cast<int>(points.size()), points.data(), 3, false, true);
}

const Fm3::SegmentedCurvef& Track()
{
    static Fm3::SegmentedCurvef* track = []
    {
        auto* built = new Fm3::SegmentedCurvef;
        built->Build(MakeTrack(), 1.0f);
        return built;
    }();
    return *track;
}

// Positions a few units beside the line, spread along it.
std::vector<Fm3::Vector3f> Probes()
{
    const Fm3::SegmentedCurvef& track = Track();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> along(0.0f, track.GetTotalLength());
    std::uniform_real_distribution<float> offset(-4.0f, 4.0f);
    std::vector<Fm3::Vector3f> probes(1024);
    for (Fm3::Vector3f& p : probes)
        p = track.GetPosition(along(random)) + Fm3::Vector3f(offset(random), offset(random), offset(random));
    return probes;
}

void BM_Build(benchmark::State& state)
{
    const Fm3::BSplineCurvef curve = MakeTrack();
    for (auto _ : state)
    {
        Fm3::SegmentedCurvef track;
        track.Build(curve, 1.0f);
        benchmark::DoNotOptimize(track.GetSampleCount());
    }
    state.counters["samples"] = static_cast<double>(Track().GetSampleCount());
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_GetNearestDistance(benchmark::State& state)
{
    const Fm3::SegmentedCurvef& track = Track();
    const std::vector<Fm3::Vector3f> probes = Probes();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(track.GetNearestDistance(probes[i], false));
        i = (i + 1) & (probes.size() - 1);
    }
}
BENCHMARK(BM_GetNearestDistance);

// Every segment, the point projected onto it and clamped: exact, O(n).
void BM_ScanAllSegments(benchmark::State& state)
{
    const Fm3::SegmentedCurvef& track = Track();
    const std::vector<Fm3::Vector3f> probes = Probes();
    const int n = track.GetSampleCount();
    std::size_t i = 0;
    for (auto _ : state)
    {
        const Fm3::Vector3f& q = probes[i];
        float best = FLT_MAX;
        float bestDistance = 0.0f;
        for (int k = 0; k < n; ++k)
        {
            const Fm3::Vector3f& a = track.GetSample(k).point;
            const Fm3::Vector3f b = k + 1 < n ? track.GetSample(k + 1).point : track.GetEndPoint();
            const Fm3::Vector3f ab = b - a;
            const float length2 = ab.SquaredLength();
            float f = length2 > 0.0f ? (q - a).Dot(ab) / length2 : 0.0f;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            const float d2 = (q - (a + f * ab)).SquaredLength();
            if (d2 < best)
            {
                best = d2;
                bestDistance = (static_cast<float>(k) + f) * track.GetSpacing();
            }
        }
        benchmark::DoNotOptimize(bestDistance);
        i = (i + 1) & (probes.size() - 1);
    }
}
BENCHMARK(BM_ScanAllSegments);

void BM_GetPosition(benchmark::State& state)
{
    const Fm3::SegmentedCurvef& track = Track();
    const float total = track.GetTotalLength();
    float d = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(track.GetPosition(d));
        d += 7.31f;
        if (d > total)
            d -= total;
    }
}
BENCHMARK(BM_GetPosition);

void BM_GetParameter(benchmark::State& state)
{
    const Fm3::SegmentedCurvef& track = Track();
    const float total = track.GetTotalLength();
    float d = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(track.GetParameter(d));
        d += 7.31f;
        if (d > total)
            d -= total;
    }
}
BENCHMARK(BM_GetParameter);

// Position on the source curve itself: the B-spline evaluation the table saves.
void BM_CurveGetPosition(benchmark::State& state)
{
    const Fm3::BSplineCurvef curve = MakeTrack();
    float t = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(curve.GetPosition(t));
        t += 0.000731f;
        if (t > 1.0f)
            t -= 1.0f;
    }
}
BENCHMARK(BM_CurveGetPosition);

} // namespace
