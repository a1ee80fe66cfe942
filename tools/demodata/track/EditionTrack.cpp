#include "tools/demodata/track/EditionTrack.h"

#include "tools/demodata/track/GeneratedMeshes.h"

#include <algorithm>
#include <cmath>

namespace DemoData
{

namespace
{

// A track with its checkpoints where the track curve passes the quarters
// of its length (the last one the finish line), its start 5 m down the
// curve and its benchmark start 20 m down.
EditionTrack Made(EditionTrack track)
{
    const Fm3::Pointer<Fm3::SegmentedCurvef> curve = track.TrackCurve();
    track.config.checkpoints.clear();
    for (int quarter = 1; quarter <= 4; ++quarter)
    {
        const float z = track.length * static_cast<float>(quarter) / 4.0f;
        const Fm3::Vector3f at(track.CentreX(z), track.Height(track.CentreX(z), z) + 1.0f, z);
        track.config.checkpoints.push_back(
            static_cast<int>(std::floor(curve->GetNearestDistance(at, false))));
    }
    track.config.startPosition = 5000;
    track.config.benchmarkPosition = 20000;
    track.config.areaQualify = "area_qualify.png";
    track.config.areaTournament = "area_tournament.png";
    return track;
}

} // namespace

std::vector<EditionTrack> EditionTrack::All()
{
    EditionTrack valley;
    valley.config.id = 18;
    valley.config.name = "valley";
    valley.config.sunny[0] = 50;
    valley.config.sunny[1] = 50;
    valley.config.sunny[2] = 70;
    valley.config.sunny[3] = 128;
    valley.config.snowy[0] = 70;
    valley.config.snowy[1] = 70;
    valley.config.snowy[2] = 90;
    valley.config.snowy[3] = 96;
    valley.length = 480.0f;
    valley.fall = 0.2f;
    valley.swing = 10.0f;
    valley.period = 320.0f;
    valley.halfWidth = 18.0f;
    valley.gateCount = 6;
    valley.speedLimit = 110.0f;
    valley.jumps = {170.0f, 390.0f};

    EditionTrack ridge;
    ridge.config.id = 7;
    ridge.config.name = "ridge";
    ridge.length = 400.0f;
    ridge.fall = 0.25f;
    ridge.swing = -8.0f;
    ridge.period = 260.0f;
    ridge.halfWidth = 16.0f;
    ridge.gateCount = 4;
    ridge.speedLimit = 120.0f;
    ridge.jumps = {200.0f, 300.0f};
    return {Made(valley), Made(ridge)};
}

float EditionTrack::CentreX(float z) const
{
    return swing * std::sin(6.2831853f * z / period);
}

float EditionTrack::Height(float x, float z) const
{
    float base = -fall * z;
    if (z > length)
    {
        // Levels 20 m after the finish line, then climbs.
        const float s = z - length;
        base = -fall * length - fall * s + fall / 40.0f * s * s;
    }
    // The kickers: a ramp of 16 m up to 1.6 m above the slope, then a drop
    // back to it over the next 4 m.
    for (float take : jumps)
    {
        const float s = z - (take - 16.0f);
        if (s >= 0.0f && s < 16.0f)
            base += 0.1f * s;
        else if (s >= 16.0f && s < 20.0f)
            base += 1.6f * (1.0f - (s - 16.0f) / 4.0f);
    }
    // Across the valley: a shallow hollow on the piste, steep banks beyond.
    const auto cross = [this](float d)
    {
        const float e = std::fabs(d) - halfWidth;
        return 0.003f * d * d + (e > 0.0f ? 0.8f * e + 0.08f * e * e : 0.0f);
    };
    const float middle = CentreX(z);
    const float height = base + cross(x - middle);
    const float end = length + runOut;
    if (z <= end)
        return height;
    // Beyond the run-out the valley closes: its floor rises to the top of
    // the lower bank at the mesh's edge, so that the end is one ridge with
    // the banks and no notch below them opens onto the sky.
    const float top = base + std::min(cross(-HalfExtent() - middle), cross(HalfExtent() - middle));
    const float t = std::min(1.0f, (z - end) / (LastZ() - end));
    const float rise = t * t * (3.0f - 2.0f * t);
    return height + rise * std::max(0.0f, top - height);
}

float EditionTrack::HalfExtent() const
{
    return std::fabs(swing) + halfWidth + 32.0f;
}

Fm3::Pointer<Fm3::SegmentedCurvef> EditionTrack::TrackCurve() const
{
    return SideCurve("trackCurveShape", CourseStart(), length + runOut, 0.0f, 1.0f);
}

Fm3::Pointer<Fm3::SegmentedCurvef> EditionTrack::SideCurve(const char* name, float z0, float z1, float offset,
                                                           float lift) const
{
    std::vector<Fm3::Vector3f> points;
    const int count = static_cast<int>((z1 - z0) / 10.0f) + 1;
    for (int i = 0; i <= count; ++i)
    {
        const float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(count);
        const float x = CentreX(z) + offset;
        points.emplace_back(x, Height(x, z) + lift, z);
    }
    return MakeCurve(name, points);
}

} // namespace DemoData
