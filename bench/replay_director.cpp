// The replay director asks the time tracker for the filmed object's position
// once per 1/100-second step. A three-minute replay holds 18,000 records; the
// look-up is measured per step against the plain scan over every record that
// it must answer like, and the whole director step (tracker, camera choice,
// rail, zoom, camera write) is measured over the replay.
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "engine/scene/camera/ReplayCameraController.h"
#include "engine/scene/graph/TimeTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int ReplaySteps = 18000;

Fm3::Vector3f SkierAt(int stamp)
{
    const float s = 0.01f * static_cast<float>(stamp);
    return Fm3::Vector3f(30.0f * std::sin(0.2f * s), -2.0f * s, 25.0f * s);
}

const Fm3::TimeTracker& Replay()
{
    static const Fm3::TimeTracker* tracker = []
    {
        auto* recorded = new Fm3::TimeTracker;
        for (int stamp = 0; stamp < ReplaySteps; ++stamp)
            recorded->Add(stamp, SkierAt(stamp));
        return recorded;
    }();
    return *tracker;
}

// The first record of the stamp, by a scan of every record.
Fm3::Vector3f ScanPosition(const Fm3::TimeTracker& tracker, int stamp)
{
    for (int i = 0; i < tracker.GetRecordCount(); ++i)
    {
        if (tracker.GetRecord(i).stamp == stamp)
            return tracker.GetRecord(i).position;
    }
    return Fm3::Vector3f::ZERO;
}

void BM_TrackerGetPosition(benchmark::State& state)
{
    const Fm3::TimeTracker& tracker = Replay();
    int stamp = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tracker.GetPosition(stamp));
        stamp = stamp + 1 < ReplaySteps ? stamp + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackerGetPosition);

void BM_TrackerScan(benchmark::State& state)
{
    const Fm3::TimeTracker& tracker = Replay();
    int stamp = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ScanPosition(tracker, stamp));
        stamp = stamp + 1 < ReplaySteps ? stamp + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackerScan);

// A rail camera every 600 steps along the run, each with a guide line and a
// rail beside it, zooming on the skier.
Fm3::Pointer<Fm3::SegmentedCurvef> Line(const Fm3::Vector3f& from, const Fm3::Vector3f& to)
{
    const Fm3::Vector3f points[2] = {from, to};
    Fm3::Pointer<Fm3::SegmentedCurvef> curve(new Fm3::SegmentedCurvef);
    curve->Build(Fm3::BSplineCurvef(2, points, 1, false, true), 1.0f);
    return curve;
}

void BM_DirectorReplay(benchmark::State& state)
{
    const Fm3::TimeTracker& tracker = Replay();
    std::vector<Fm3::Pointer<Fm3::ReplayCamera>> cameras;
    for (int start = 0; start < ReplaySteps; start += 600)
    {
        const Fm3::Vector3f from = SkierAt(start);
        const Fm3::Vector3f to = SkierAt(start + 600);
        Fm3::Pointer<Fm3::ReplayCamera> camera(new Fm3::ReplayCamera);
        camera->activationBox.center = 0.5f * (from + to);
        for (float& extent : camera->activationBox.extent)
            extent = 80.0f;
        camera->SetGuideCurve(Line(from, to));
        camera->SetCameraCurve(Line(from + Fm3::Vector3f(20, 5, 0), to + Fm3::Vector3f(20, 5, 0)));
        camera->maxAcceleration = 20.0f;
        camera->lookMode = Fm3::ReplayCamera::LookAtObject;
        cameras.push_back(camera);
    }
    for (auto _ : state)
    {
        Fm3::Pointer<Fm3::PerspectiveCamera> view(new Fm3::PerspectiveCamera);
        Fm3::Pointer<Fm3::ReplayCameraController> director(new Fm3::ReplayCameraController);
        director->SetObject(view);
        director->SetTracker(&tracker);
        director->SetFrustumValues(1.0f, 5000.0f, 0.75f);
        for (const auto& camera : cameras)
            director->AddCamera(camera);
        director->Update(static_cast<double>(ReplaySteps - 1) / 100.0);
        benchmark::DoNotOptimize(view->GetLocation());
    }
    state.SetItemsProcessed(state.iterations() * ReplaySteps);
}
BENCHMARK(BM_DirectorReplay)->Unit(benchmark::kMillisecond);

} // namespace
