/*
 * Keeps a curve as a table of evenly spaced samples together with its own copy of the source
 * curve. Only the spacing and the source are streamed; Load reads them into locals and passes them
 * to Build, so loaded and directly built tables come from the same code.
 */
#include "engine/foundation/geometry/SegmentedCurved.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SegmentedCurved, "Fm3.SegmentedCurved", Object)
FM3_IMPLEMENT_FACTORY(SegmentedCurved)

SegmentedCurved::SegmentedCurved() : samples(256, 1), totalLength(0.0), spacing(0.0), sourceCurve(nullptr)
{
}

SegmentedCurved::~SegmentedCurved()
{
    delete sourceCurve;
}

bool SegmentedCurved::Build(const BSplineCurved& curve, double newSpacing)
{
    // Checked before anything is changed, so a refused spacing leaves the old table intact.
    if (!IsUsableSpacing(newSpacing))
    {
        Log::Error("SegmentedCurved::Build: spacing %g is not a positive length", newSpacing);
        return false;
    }
    delete sourceCurve;
    sourceCurve = new BSplineCurved(curve);
    spacing = newSpacing;
    startDerivative = curve.GetFirstDerivative(0.0);
    endDerivative = curve.GetFirstDerivative(1.0);
    // BuildCurveSamples appends and takes the total length from the sample count, so old entries
    // would falsify it.
    samples.RemoveAll();
    BuildCurveSamples(curve, spacing, samples, endPoint, totalLength);
    return true;
}

void SegmentedCurved::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    double storedSpacing = 0.0;
    BSplineCurved curve = SegmentedCurveStream::MakePlaceholderCurve<double>();
    if (SegmentedCurveStream::ReadRecord(stream, "SegmentedCurved", storedSpacing, curve))
        Build(curve, storedSpacing);
}

void SegmentedCurved::Save(Stream& stream)
{
    Object::Save(stream);
    // The spacing must precede the curve, as ReadRecord reads them in that order.
    SegmentedCurveStream::WriteReal(stream, spacing);
    if (sourceCurve)
        sourceCurve->Save(stream);
}

int SegmentedCurved::GetMemorySize() const
{
    return static_cast<int>(sizeof(SegmentedCurved));
}

int SegmentedCurved::GetStreamSize(const StreamFormatVersion& version) const
{
    int size = Object::GetStreamSize(version) + 8 + (sourceCurve ? sourceCurve->GetStreamSize() : 0);
    // Older records hold an extra 4-byte word, which ReadRecord skips.
    if (version.IsOlderThan(StreamFormatVersion(1, 3)))
        size += 4;
    return size;
}

} // namespace Fm3
