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

    // Coarse scan over every hundredth sample, then a fine scan around the best.
    int best = 0;
    float bestDistance = PlanarSquaredLength(position - samples[0].point, horizontal);
    if (!(bestDistance < FLT_MAX))
        return 0.0f;
    const Vector3f* coarse = coarsePoints.GetArray();
    const int coarseCount = coarsePoints.GetQuantity();
    for (int c = 1; c < coarseCount; ++c)
    {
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
    const int from = best - (CoarseStride - 1) > 0 ? best - (CoarseStride - 1) : 0;
    const int to = best + CoarseStride < n ? best + CoarseStride : n;
    for (int i = from; i < to; ++i)
    {
        const float d = PlanarSquaredLength(position - samples[i].point, horizontal);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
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
