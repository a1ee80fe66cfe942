#include "engine/foundation/geometry/SegmentedCurvef.h"

#include "engine/foundation/stream/Stream.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SegmentedCurvef, "Fm3.SegmentedCurvef", Object)
FM3_IMPLEMENT_FACTORY(SegmentedCurvef)

namespace
{

// The nearest-point search first tries every this many samples.
constexpr int CoarseStride = 100;
// Points (coarse points or samples) per box of the nearest-point search.
constexpr int RunLength = 8;

std::atomic<std::uint64_t> lastSerial{0};

Vector3f Lerp(const Vector3f& a, const Vector3f& b, float f)
{
    return (1.0f - f) * a + f * b;
}

// Squared length, without the height when horizontal.
float PlanarSquaredLength(const Vector3f& v, bool horizontal)
{
    return horizontal ? v.x * v.x + v.z * v.z : v.x * v.x + v.y * v.y + v.z * v.z;
}

float PlanarDot(const Vector3f& a, const Vector3f& b, bool horizontal)
{
    return horizontal ? a.x * b.x + a.z * b.z : a.Dot(b);
}

// The boxes of the runs of RunLength points, point(i) giving point i.
template <typename Box, typename Point>
void BuildRunBoxes(int count, Point point, Array<Box>& boxes)
{
    boxes.RemoveAll();
    for (int first = 0; first < count; first += RunLength)
    {
        Box box{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}, true};
        for (int i = first; i < count && i < first + RunLength; ++i)
        {
            const Vector3f p = point(i);
            const float v[3] = {p.x, p.y, p.z};
            for (int axis = 0; axis < 3; ++axis)
            {
                if (!std::isfinite(v[axis]))
                    box.finite = false;
                if (v[axis] < box.low[axis])
                    box.low[axis] = v[axis];
                if (v[axis] > box.high[axis])
                    box.high[axis] = v[axis];
            }
        }
        boxes.Append(box);
    }
}

// The squared distance of the position from the box, in the x-z plane only
// when horizontal, worked out as the scan works out a point's from the
// difference from the nearer face on each axis (0 within the box). As
// rounding keeps order, position - point rounds no smaller for any point of
// the box, and neither do its squares and their sums: this is no more than
// the scan's distance of any point in the box.
template <typename Box>
[[gnu::always_inline]] inline float BoxSquaredDistance(const Box& box, const Vector3f& position,
                                                       bool horizontal)
{
    if (!box.finite)
        return 0.0f;
    const float p[3] = {position.x, position.y, position.z};
    float apart[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        if (p[axis] < box.low[axis])
            apart[axis] = p[axis] - box.low[axis];
        else if (p[axis] > box.high[axis])
            apart[axis] = p[axis] - box.high[axis];
        else
            apart[axis] = 0.0f;
    }
    return PlanarSquaredLength(Vector3f(apart[0], apart[1], apart[2]), horizontal);
}

} // namespace

SegmentedCurvef::SegmentedCurvef()
    : samples(256, 1), totalLength(0.0f), spacing(0.0f), sourceCurve(nullptr), serial(++lastSerial)
{
}

SegmentedCurvef::~SegmentedCurvef()
{
    delete sourceCurve;
}

bool SegmentedCurvef::Build(const BSplineCurvef& curve, float newSpacing)
{
    if (!IsUsableSpacing(newSpacing))
    {
        Log::Error("SegmentedCurvef::Build: spacing %g is not a positive length",
                   static_cast<double>(newSpacing));
        return false;
    }
    delete sourceCurve;
    sourceCurve = new BSplineCurvef(curve);
    spacing = newSpacing;
    startDerivative = curve.GetFirstDerivative(0.0f);
    endDerivative = curve.GetFirstDerivative(1.0f);
    // A second build starts a new table: appending would shift every
    // sample's distance.
    samples.RemoveAll();
    BuildCurveSamples(curve, spacing, samples, endPoint, totalLength);
    coarsePoints.RemoveAll();
    for (int i = 0; i < samples.GetQuantity(); i += CoarseStride)
        coarsePoints.Append(samples[i].point);
    BuildRunBoxes(
        coarsePoints.GetQuantity(), [this](int i) { return coarsePoints[i]; }, coarseBoxes);
    BuildRunBoxes(
        samples.GetQuantity(), [this](int i) { return samples[i].point; }, sampleBoxes);
    serial = ++lastSerial;
    return true;
}

Vector3f SegmentedCurvef::GetPosition(float distance) const
{
    const int count = samples.GetQuantity();
    if (count == 0)
        return endPoint;
    if (!(distance >= 0.0f)) // a NaN counts as the start
        return samples[0].point;
    if (distance >= totalLength)
        return endPoint;

    const int last = count - 1;
    const float u = distance / spacing;
    // Rounding of the quotient may pass the last sample just short of the end.
    const int i = u >= static_cast<float>(last) ? last : static_cast<int>(u);
    const float f = u - static_cast<float>(i);
    if (i == last)
        return Lerp(samples[i].point, endPoint, f);
    return Lerp(samples[i].point, samples[i + 1].point, f);
}

Vector3f SegmentedCurvef::GetPositionAtParameter(float parameter) const
{
    return GetPosition(GetDistance(parameter));
}

int SegmentedCurvef::FindSegment(float x) const
{
    int lo = 0;
    int hi = samples.GetQuantity() - 1;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        if (x > samples[mid].parameter)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

float SegmentedCurvef::GetDistance(float parameter) const
{
    const int count = samples.GetQuantity();
    if (count == 0)
        return 0.0f;

    float x = parameter;
    float laps = 0.0f;
    bool negative = false;
    if (IsOpen())
    {
        if (parameter <= 0.0f)
            return 0.0f;
        if (parameter >= 1.0f)
            return totalLength;
    }
    else
    {
        laps = std::trunc(parameter);
        x = parameter - laps;
        if (x < 0.0f)
        {
            x += 1.0f;
            laps = -laps;
            negative = true;
        }
    }

    if (count == 1)
    {
        const float p0 = samples[0].parameter;
        return (x - p0) / (1.0f - p0) * totalLength;
    }

    const int lo = FindSegment(x);
    const float p0 = samples[lo].parameter;
    const float w = (x - p0) / (samples[lo + 1].parameter - p0);
    float s = (static_cast<float>(lo) + w) * spacing;
    if (negative)
        s = totalLength - s;
    return totalLength * laps + s;
}

float SegmentedCurvef::GetParameter(float distance) const
{
    const int count = samples.GetQuantity();
    if (count == 0)
        return 0.0f;

    float value = distance;
    float laps = 0.0f;
    bool negative = false;
    if (IsOpen())
    {
        if (distance < 0.0f)
            return distance;
        if (distance > totalLength)
            return 1.0f + (distance - totalLength);
    }
    else
    {
        negative = distance < 0.0f;
        value = std::fabs(distance);
        if (!std::isfinite(value))
            return distance;
        if (!(totalLength > 0.0f))
        {
            value = 0.0f; // a closed line shorter than one spacing
        }
        else
        {
            while (value > totalLength)
            {
                const float next = value - totalLength;
                if (!(next < value))
                {
                    // So far out that a lap is lost to rounding: counting
                    // laps one by one would never end.
                    laps += std::floor(value / totalLength);
                    value = std::fmod(value, totalLength);
                    break;
                }
                value = next;
                laps += 1.0f;
            }
        }
        if (negative)
            value = totalLength - value;
    }

    const float u = value / spacing;
    if (!(u < static_cast<float>(count)))
        return 1.0f;
    const int i = static_cast<int>(u);
    const float f = u - static_cast<float>(i);
    if (i < count - 1)
    {
        const float p = (1.0f - f) * samples[i].parameter + f * samples[i + 1].parameter;
        return negative ? -((laps + 1.0f) - p) : p;
    }
    return (1.0f - f) * samples[i].parameter + f;
}

float SegmentedCurvef::GetNearestDistance(const Vector3f& position, bool horizontal) const
{
    const int n = samples.GetQuantity();
    if (n <= 0)
        return 0.0f;

    // Coarse scan over every hundredth sample, then a fine scan around the
    // best. Both pass over a run of points whose box lies no nearer than the
    // best point so far: none of its points would be taken, as a point is
    // taken only when strictly nearer. The coarse scan first finds the run
    // whose box is nearest and takes its nearest point as a bound: a run
    // whose box lies beyond it holds no nearest point either.
    int best = 0;
    float bestDistance = PlanarSquaredLength(position - samples[0].point, horizontal);
    if (!(bestDistance < FLT_MAX))
        return 0.0f;
    const Vector3f* coarse = coarsePoints.GetArray();
    const int coarseCount = coarsePoints.GetQuantity();
    const RunBox* coarseRuns = coarseBoxes.GetArray();
    const int coarseRunCount = coarseBoxes.GetQuantity();
    float bound = bestDistance;
    int nearestRun = 0;
    float nearestRunDistance = FLT_MAX;
    for (int r = 0; r < coarseRunCount; ++r)
    {
        const float d = BoxSquaredDistance(coarseRuns[r], position, horizontal);
        if (d < nearestRunDistance)
        {
            nearestRunDistance = d;
            nearestRun = r;
        }
    }
    for (int c = nearestRun * RunLength; c < coarseCount && c < (nearestRun + 1) * RunLength; ++c)
    {
        const float d = PlanarSquaredLength(position - coarse[c], horizontal);
        if (d < bound)
            bound = d;
    }
    for (int c = 1; c < coarseCount; ++c)
    {
        if (c % RunLength == 0 || c == 1)
        {
            const float d = BoxSquaredDistance(coarseRuns[c / RunLength], position, horizontal);
            if (d > bound || d >= bestDistance)
            {
                c = (c / RunLength + 1) * RunLength - 1;
                continue;
            }
        }
        const float d = PlanarSquaredLength(position - coarse[c], horizontal);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = c * CoarseStride;
        }
    }
    const float endDistance = PlanarSquaredLength(position - endPoint, horizontal);
    if (endDistance < bestDistance)
    {
        bestDistance = endDistance;
        best = n;
    }
    // The fine scan, in sample order, takes a sample only when it lies
    // strictly nearer than the best so far: its answer is the first sample
    // of the window's least distance, if that is below the coarse answer's.
    // A run whose box lies beyond some sample of the window holds none of
    // that distance, so it is passed over as well: the bound is the nearest
    // sample of the run whose box is nearest, measured first (and kept for
    // its turn in the scan).
    const int from = best - (CoarseStride - 1) > 0 ? best - (CoarseStride - 1) : 0;
    const int to = best + CoarseStride < n ? best + CoarseStride : n;
    const RunBox* sampleRuns = sampleBoxes.GetArray();
    const int firstRun = from / RunLength;
    const int runCount = (to - 1) / RunLength - firstRun + 1;
    float runDistances[2 * CoarseStride / RunLength + 2];
    int nearestFineRun = 0;
    float nearestBox = 0.0f;
    for (int r = 0; r < runCount; ++r)
    {
        const float box = BoxSquaredDistance(sampleRuns[firstRun + r], position, horizontal);
        runDistances[r] = box;
        if (r == 0 || box < nearestBox)
        {
            nearestBox = box;
            nearestFineRun = r;
        }
    }
    const int nearestFirst =
        (firstRun + nearestFineRun) * RunLength > from ? (firstRun + nearestFineRun) * RunLength : from;
    const int nearestEnd =
        (firstRun + nearestFineRun + 1) * RunLength < to ? (firstRun + nearestFineRun + 1) * RunLength : to;
    float nearestDistances[RunLength];
    float within = FLT_MAX;
    for (int i = nearestFirst; i < nearestEnd; ++i)
    {
        const float d = PlanarSquaredLength(position - samples[i].point, horizontal);
        nearestDistances[i - nearestFirst] = d;
        if (d < within)
            within = d;
    }
    for (int r = 0; r < runCount; ++r)
    {
        const float box = runDistances[r];
        if (box >= bestDistance || box > within)
            continue;
        const int first = (firstRun + r) * RunLength > from ? (firstRun + r) * RunLength : from;
        const int end = (firstRun + r + 1) * RunLength < to ? (firstRun + r + 1) * RunLength : to;
        for (int i = first; i < end; ++i)
        {
            const float d = r == nearestFineRun
                                ? nearestDistances[i - first]
                                : PlanarSquaredLength(position - samples[i].point, horizontal);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
    }

    const int h = best;
    const Vector3f& p = h == n ? endPoint : samples[h].point;
    const float along = h == n ? totalLength : static_cast<float>(h) * spacing;
    Vector3f back;
    Vector3f forward;
    if (h > 0)
        back = samples[h - 1].point - p;
    if (h < n)
        forward = (h + 1 == n ? endPoint : samples[h + 1].point) - p;
    else
        forward = -1.0f * back;
    if (h == 0)
        back = -1.0f * forward;

    // Segments of zero length (a last sample on the end point, or a
    // vertical one seen from above) give no direction and are skipped.
    const Vector3f r = position - p;
    float result = along;
    const float backLength = std::sqrt(PlanarSquaredLength(back, horizontal));
    const float b = backLength > 0.0f ? PlanarDot(r, back, horizontal) / backLength : 0.0f;
    if (b > 0.0f)
    {
        result = along - b;
    }
    else
    {
        const float forwardLength = std::sqrt(PlanarSquaredLength(forward, horizontal));
        if (forwardLength > 0.0f)
            result = along + PlanarDot(r, forward, horizontal) / forwardLength;
    }

    if (IsOpen() && !(sourceCurve && sourceCurve->IsLoop()))
        return result;
    if (result < 0.0f)
        result += totalLength;
    if (result >= totalLength)
        result -= totalLength;
    return result;
}

float SegmentedCurvef::GetNearestParameter(const Vector3f& position, bool horizontal) const
{
    const float d = GetNearestDistance(position, horizontal);
    if (d < 0.0f)
        return d;
    if (d > totalLength)
        return 1.0f + d - totalLength;
    return GetParameter(d);
}

bool SegmentedCurvef::GetTangent(Vector3f& tangent, float parameter) const
{
    const int n = samples.GetQuantity();
    if (n < 2)
        return false;
    int lo = FindSegment(parameter);
    if (lo == n - 1)
        --lo;

    Vector3f d = samples[lo + 1].point - samples[lo].point;
    if (lo >= 3 && lo < n - 3)
    {
        const float h = (samples[lo + 1].parameter - samples[lo].parameter) / 2.0f;
        const float j = parameter - samples[lo].parameter;
        Vector3f neighbour;
        float w;
        if (h <= j)
        {
            neighbour = samples[lo + 2].point - samples[lo + 1].point;
            w = (j - h) / (h + (samples[lo + 2].parameter - samples[lo + 1].parameter) / 2.0f);
        }
        else
        {
            neighbour = samples[lo].point - samples[lo - 1].point;
            w = (h - j) / (h + (samples[lo].parameter - samples[lo - 1].parameter) / 2.0f);
        }
        d = (1.0f - w) * d + w * neighbour;
    }
    d.Normalize();
    tangent = d;
    return true;
}

void SegmentedCurvef::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    float storedSpacing = 0.0f;
    BSplineCurvef curve = SegmentedCurveStream::MakePlaceholderCurve<float>();
    if (SegmentedCurveStream::ReadRecord(stream, "SegmentedCurvef", storedSpacing, curve))
        Build(curve, storedSpacing);
}

void SegmentedCurvef::Save(Stream& stream)
{
    Object::Save(stream);
    SegmentedCurveStream::WriteReal(stream, spacing);
    if (sourceCurve)
        sourceCurve->Save(stream);
}

int SegmentedCurvef::GetMemorySize() const
{
    return static_cast<int>(sizeof(SegmentedCurvef));
}

int SegmentedCurvef::GetStreamSize(const StreamFormatVersion& version) const
{
    int size = Object::GetStreamSize(version) + 4 + (sourceCurve ? sourceCurve->GetStreamSize() : 0);
    if (version.IsOlderThan(StreamFormatVersion(1, 3)))
        size += 4;
    return size;
}

} // namespace Fm3
