#pragma once

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/object/Pointer.h"
#include "tools/demodata/track/TrackConfig.h"

#include <vector>

namespace DemoData
{

// One track of the edition: a course winding down a valley towards +z, its
// middle swinging across x as a sine, the snow hollowed a little across
// and rising into steep banks beyond the piste's half width; the finish
// line at z = length, after it a run-out that levels and then climbs. Nets
// stand along both edges of the piste from the start to the end of the
// run-out, boards with the ads line the last part before the finish.
struct EditionTrack
{
    TrackConfig config;
    // Metres of z from the start area (z = 0) to the finish line.
    float length = 400.0f;
    // Metres of run-out after the finish line.
    float runOut = 100.0f;
    // Metres the slope falls per metre of z.
    float fall = 0.2f;
    // The middle's swing across x (metres) and its wavelength along z.
    float swing = 10.0f;
    float period = 300.0f;
    // Half the width of the piste between the nets.
    float halfWidth = 16.0f;
    int gateCount = 4;
    // Half the distance between a gate's flags.
    float gateHalfWidth = 6.0f;
    // The fastest a skier may go on it, in km/h: faster only in a fault
    // (a free fall, a skier shot out of the piste).
    float speedLimit = 110.0f;
    // The kickers' take-off places (z of their lips): a ramp of 16 m rising
    // 1.6 m above the slope, then a drop back to it over 4 m.
    std::vector<float> jumps;

    // The edition's tracks: 18 (the cash, benchmark and default training
    // track) and 7.
    static std::vector<EditionTrack> All();

    // The piste's middle at z.
    float CentreX(float z) const;
    // The snow's height at (x, z).
    float Height(float x, float z) const;
    // The mesh's rectangle: x from -HalfExtent() to HalfExtent(), z from
    // FirstZ() to LastZ().
    float HalfExtent() const;
    float FirstZ() const { return -30.0f; }
    float LastZ() const { return length + runOut + 10.0f; }
    // Where the course's middle begins, behind the start.
    float CourseStart() const { return -10.0f; }
    // "trackCurveShape": the middle 1 m above the snow from CourseStart() to
    // the end of the run-out.
    Fm3::Pointer<Fm3::SegmentedCurvef> TrackCurve() const;
    // A curve along the middle from z0 to z1, shifted sideways by offset
    // metres and lifted by lift metres.
    Fm3::Pointer<Fm3::SegmentedCurvef> SideCurve(const char* name, float z0, float z1, float offset,
                                                 float lift) const;
};

} // namespace DemoData
