#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurveTable.h"
#include "engine/foundation/math/Vector3d.h"
#include "engine/foundation/object/Object.h"

namespace Fm3
{

// The double-precision segmented curve: built, saved and loaded like
// SegmentedCurvef, without its look-ups.
class SegmentedCurved : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    using Sample = CurveSample<double>;

    // Empty: no samples (room for 256) and no source curve.
    SegmentedCurved();
    ~SegmentedCurved() override;

    // Makes the table anew from the curve (a copy of which is kept); a
    // spacing that is not a positive finite length is refused (false).
    bool Build(const BSplineCurved& curve, double spacing);

    int GetSampleCount() const { return samples.GetQuantity(); }
    const Sample& GetSample(int index) const { return samples[index]; }
    const Vector3d& GetEndPoint() const { return endPoint; }
    double GetTotalLength() const { return totalLength; }
    double GetSpacing() const { return spacing; }
    // Null until the first build.
    const BSplineCurved* GetSourceCurve() const { return sourceCurve; }
    const Vector3d& GetStartDerivative() const { return startDerivative; }
    const Vector3d& GetEndDerivative() const { return endDerivative; }

    // Object part, spacing (8 bytes), source curve record; the table is
    // built again by the load.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Array<Sample> samples;
    Vector3d endPoint;
    double totalLength;
    double spacing;
    BSplineCurved* sourceCurve;
    Vector3d startDerivative;
    Vector3d endDerivative;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SegmentedCurved)
