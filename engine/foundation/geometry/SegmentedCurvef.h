#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurveTable.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Object.h"

#include <cstdint>

namespace Fm3
{

// A track line: a B-spline curve sampled at a constant arc-length spacing,
// sample i lying i spacings (as chords) from the start. Every look-up is a
// division or a binary search in the table and a linear interpolation.
//
// Distances are in world units along the line, parameters those of the
// source curve. "Open" below means the source curve's basis is open; a
// closed curve wraps distances and parameters by laps.
class SegmentedCurvef : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    using Sample = CurveSample<float>;

    // Empty: no samples (room for 256) and no source curve.
    SegmentedCurvef();
    ~SegmentedCurvef() override;

    // Makes the table anew from the curve (a copy of which is kept). A
    // spacing that is not a positive finite length is refused: false, and
    // the curve is left as it was.
    bool Build(const BSplineCurvef& curve, float spacing);

    // Sample 0 before the start, the end point from totalLength on.
    Vector3f GetPosition(float distance) const;
    Vector3f GetPositionAtParameter(float parameter) const;
    // Open: clamped to [0, totalLength]. Closed: whole laps count
    // totalLength each; a negative parameter is measured backwards from the
    // end (so it gives a positive distance within its lap).
    float GetDistance(float parameter) const;
    // Open: a negative distance is returned as it is, one beyond the end as
    // 1 + the overshoot. Closed: a positive distance wraps into one lap; a
    // negative one gives a negative parameter that counts the laps back.
    float GetParameter(float distance) const;
    // The distance of the line point nearest to the position (in the x-z
    // plane only with `horizontal`). An open line that is no loop answers
    // negative behind its start and beyond totalLength past its end; other
    // lines wrap the result once into [0, totalLength).
    float GetNearestDistance(const Vector3f& position, bool horizontal) const;
    float GetNearestParameter(const Vector3f& position, bool horizontal) const;
    // The unit direction at a parameter, blended between neighbouring
    // segments away from the table's ends; false (tangent untouched) for a
    // table of fewer than two samples.
    bool GetTangent(Vector3f& tangent, float parameter) const;

    int GetSampleCount() const { return samples.GetQuantity(); }
    const Sample& GetSample(int index) const { return samples[index]; }
    const Vector3f& GetEndPoint() const { return endPoint; }
    float GetTotalLength() const { return totalLength; }
    float GetSpacing() const { return spacing; }
    // Null until the first build.
    const BSplineCurvef* GetSourceCurve() const { return sourceCurve; }
    // Unique among the tables of the run and renewed by every build: the
    // same serial, the same answers.
    std::uint64_t GetSerial() const { return serial; }
    const Vector3f& GetStartDerivative() const { return startDerivative; }
    const Vector3f& GetEndDerivative() const { return endDerivative; }

    // Object part, spacing, source curve record; the table is built again
    // by the load. A curve never built writes no curve record, and so does
    // not load back.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    bool IsOpen() const { return !sourceCurve || sourceCurve->IsOpen(); }
    // Index of the last sample whose parameter x does not exceed (the
    // search of the distance and tangent look-ups); needs two samples.
    int FindSegment(float x) const;

    Array<Sample> samples;
    // The box around each run of points the nearest-point search scans
    // together; a run whose box is no nearer than the best point so far is
    // passed over.
    struct RunBox
    {
        float low[3];
        float high[3];
        // A coordinate that is not finite: the run is always scanned.
        bool finite;
    };

    // The points of every hundredth sample side by side, for the coarse scan
    // of the nearest-point search, and the boxes of their runs and of the
    // samples' runs.
    Array<Vector3f> coarsePoints;
    Array<RunBox> coarseBoxes;
    Array<RunBox> sampleBoxes;
    Vector3f endPoint;
    float totalLength;
    float spacing;
    BSplineCurvef* sourceCurve;
    Vector3f startDerivative;
    Vector3f endDerivative;
    std::uint64_t serial;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SegmentedCurvef)
