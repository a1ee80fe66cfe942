#include "engine/foundation/geometry/SegmentedCurvef.h"

#include "engine/foundation/stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Fm3;
using StreamTesting::LogLines;

namespace
{

void ExpectPoint(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A straight degree-1 curve from `from` along `direction` (unit length).
BSplineCurvef Line(const Vector3f& from, const Vector3f& direction, float length)
{
    const Vector3f points[2] = {from, from + length * direction};
    return BSplineCurvef(2, points, 1, false, true);
}

const Vector3f lineStart(1, 2, 3);
const Vector3f lineDirection(3.0f / 13, 4.0f / 13, 12.0f / 13);

// A closed, periodic cubic round a circle of radius 20 in the x-z plane.
BSplineCurvef Ring(bool open = false)
{
    Vector3f points[12];
    for (int i = 0; i < 12; ++i)
    {
        const float angle = 0.5235988f * static_cast<float>(i);
        points[i] = Vector3f(20 * std::cos(angle), 0, 20 * std::sin(angle));
    }
    return BSplineCurvef(12, points, 3, true, open);
}

// Built over the 10.5-unit line at spacing 1.
class SegmentedLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        curve = Pointer<SegmentedCurvef>(new SegmentedCurvef);
        ASSERT_TRUE(curve->Build(Line(lineStart, lineDirection, 10.5f), 1.0f));
    }

    Vector3f At(float distance) const { return lineStart + distance * lineDirection; }

    Pointer<SegmentedCurvef> curve;
};

TEST_F(SegmentedLine, SamplesLieOneSpacingApart)
{
    ASSERT_EQ(curve->GetSampleCount(), 11);
    for (int i = 0; i < 11; ++i)
    {
        ExpectPoint(curve->GetSample(i).point, At(static_cast<float>(i)), 2e-4f * static_cast<float>(i + 1));
        EXPECT_NEAR(curve->GetSample(i).parameter, static_cast<float>(i) / 10.5f,
                    2e-5f * static_cast<float>(i + 1));
    }
    EXPECT_EQ(curve->GetSample(0).parameter, 0.0f);
    ExpectPoint(curve->GetEndPoint(), At(10.5f), 1e-5f);
    EXPECT_NEAR(curve->GetTotalLength(), 10.5f, 2e-3f);
    EXPECT_EQ(curve->GetSpacing(), 1.0f);
    ExpectPoint(curve->GetStartDerivative(), 10.5f * lineDirection, 1e-4f);
    ExpectPoint(curve->GetEndDerivative(), 10.5f * lineDirection, 1e-4f);
}

TEST_F(SegmentedLine, PositionByDistance)
{
    // Within the table, between sample 10 and the end, and outside.
    ExpectPoint(curve->GetPosition(3.5f), At(3.5f), 2e-3f);
    // Past the last sample the rest of the line counts as one spacing long.
    ExpectPoint(curve->GetPosition(10.25f), 0.75f * curve->GetSample(10).point + 0.25f * curve->GetEndPoint(),
                1e-6f);
    EXPECT_EQ(curve->GetPosition(curve->GetTotalLength()), curve->GetEndPoint());
    EXPECT_EQ(curve->GetPosition(11), curve->GetEndPoint());
    EXPECT_EQ(curve->GetPosition(-3), curve->GetSample(0).point);
    EXPECT_EQ(curve->GetPosition(std::numeric_limits<float>::quiet_NaN()), curve->GetSample(0).point);
    ExpectPoint(curve->GetPositionAtParameter(0.5f), At(5.25f), 2e-3f);
}

TEST_F(SegmentedLine, OpenLineParametersAndDistances)
{
    const float total = curve->GetTotalLength();
    struct Case
    {
        float distance;
        float parameter;
    } const toParameter[] = {
        {-2, -2}, {total + 3, 4}, {0, 0}, {5.25f, 0.5f}, {9.9f, 9.9f / 10.5f},
    };
    for (const Case& c : toParameter)
        EXPECT_NEAR(curve->GetParameter(c.distance), c.parameter, 5e-5f) << c.distance;
    // Parameter and position by distance name the same point, past the last
    // sample too.
    for (float d : {0.0f, 2.7f, 9.5f, 10.1f, 10.25f, 10.45f})
        ExpectPoint(curve->GetSourceCurve()->GetPosition(curve->GetParameter(d)), curve->GetPosition(d),
                    1e-4f);

    const Case toDistance[] = {{0, -0.5f},    {total, 1.5f}, {0, 0},
                               {5.25f, 0.5f}, {total, 1},    {10.25f, 10.25f / 10.5f}};
    for (const Case& c : toDistance)
        EXPECT_NEAR(curve->GetDistance(c.parameter), c.distance, 2e-3f) << c.parameter;
    EXPECT_EQ(curve->GetDistance(-0.5f), 0.0f);
    EXPECT_EQ(curve->GetDistance(1.5f), total);

    for (float d : {0.3f, 4.0f, 7.77f, 9.9f})
        EXPECT_NEAR(curve->GetDistance(curve->GetParameter(d)), d, 1e-4f) << d;
}

TEST_F(SegmentedLine, OpenLineTangentIsItsDirection)
{
    for (float t : {0.0f, 0.05f, 0.5f, 0.96f, 1.0f})
    {
        Vector3f tangent;
        ASSERT_TRUE(curve->GetTangent(tangent, t));
        ExpectPoint(tangent, lineDirection, 1e-4f);
    }
}

TEST(SegmentedCurvef, NearestDistanceOnALongLine)
{
    // 1000 units along X at spacing 1: the coarse scan is needed. The
    // bisection's tolerance in the parameter lets the samples drift from
    // i * spacing, so points are checked where the line's distances put them.
    SegmentedCurvef curve;
    ASSERT_TRUE(curve.Build(Line(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1000.0f), 1.0f));
    ASSERT_GT(curve.GetSampleCount(), 990);
    ASSERT_LE(curve.GetSampleCount(), 1001);
    const float total = curve.GetTotalLength();
    struct Case
    {
        const char* name;
        Vector3f position;
        bool horizontal;
        float foot; // x of the nearest line point
    } const cases[] = {
        {"beside the middle", {400.3f, 5, 7}, false, 400.3f},
        {"beside the middle, from above", {400.3f, 50, 7}, true, 400.3f},
        {"near a coarse sample", {700, 0, -3}, false, 700},
        {"by the first samples", {2.5f, 1, 0}, false, 2.5f},
        {"by the last samples", {998.2f, 0, 1}, false, 998.2f},
        {"high above", {10, 30, 0}, false, 10},
    };
    for (const Case& c : cases)
    {
        const float d = curve.GetNearestDistance(c.position, c.horizontal);
        EXPECT_NEAR(curve.GetPosition(d).x, c.foot, 0.01f) << c.name;
    }
    // Height matters in three dimensions only.
    EXPECT_EQ(curve.GetNearestDistance(Vector3f(400.3f, 5, 7), true),
              curve.GetNearestDistance(Vector3f(400.3f, -80, 7), true));

    // Open and no loop: negative behind the start, beyond the total past the end.
    EXPECT_NEAR(curve.GetNearestDistance(Vector3f(-3, 0, 1), false), -3, 1e-4f);
    EXPECT_NEAR(curve.GetNearestDistance(Vector3f(-3, 80, 1), true), -3, 1e-4f);
    EXPECT_NEAR(curve.GetNearestDistance(Vector3f(1003, 2, 0), false), total + 3, 1e-3f);
    EXPECT_NEAR(curve.GetNearestParameter(Vector3f(-3, 0, 1), false), -3, 1e-4f);
    EXPECT_NEAR(curve.GetNearestParameter(Vector3f(1003, 0, 0), false), 1 + 3, 1e-3f);
    EXPECT_NEAR(curve.GetNearestParameter(Vector3f(250, 4, 4), true), 0.25f, 2e-5f);
}

// A winding downhill line of a few thousand samples: every sample, and
// points a little beside it, find their own place on the line, whichever
// runs of samples and coarse samples the search passes over on the way.
TEST(SegmentedCurvef, NearestDistanceAlongAWindingLine)
{
    Vector3f points[40];
    for (int i = 0; i < 40; ++i)
    {
        const float t = static_cast<float>(i);
        points[i] = Vector3f(25.0f * std::sin(0.7f * t), -4.0f * t, 30.0f * t);
    }
    SegmentedCurvef curve;
    ASSERT_TRUE(curve.Build(BSplineCurvef(40, points, 3, false, true), 0.5f));
    ASSERT_GT(curve.GetSampleCount(), 2000);
    const float spacing = curve.GetSpacing();
    for (int i = 0; i < curve.GetSampleCount(); i += 3)
    {
        const Vector3f& p = curve.GetSample(i).point;
        const float along = static_cast<float>(i) * spacing;
        for (const Vector3f& offset :
             {Vector3f(0, 0, 0), Vector3f(0.2f, 0.3f, 0), Vector3f(-0.2f, -0.2f, 0.1f)})
        {
            for (const bool horizontal : {false, true})
            {
                const float d = curve.GetNearestDistance(p + offset, horizontal);
                ASSERT_NEAR(d, along, 0.5f * spacing) << "sample " << i << (horizontal ? " from above" : "");
            }
        }
    }
}

// A table built again answers for the new line only: the coarse scan does
// not look at the old one's points.
TEST(SegmentedCurvef, NearestDistanceFollowsANewBuild)
{
    SegmentedCurvef rebuilt;
    ASSERT_TRUE(rebuilt.Build(Line(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1000.0f), 1.0f));
    ASSERT_TRUE(rebuilt.Build(Line(Vector3f(0, 0, 500), Vector3f(0, 0, 1), 450.0f), 0.5f));
    SegmentedCurvef fresh;
    ASSERT_TRUE(fresh.Build(Line(Vector3f(0, 0, 500), Vector3f(0, 0, 1), 450.0f), 0.5f));
    const Vector3f positions[] = {{600, 0, 0}, {3, 1, 520}, {0, 0, 949.9f}, {-2, 7, 730.25f}, {0, 0, 480}};
    for (const Vector3f& at : positions)
    {
        for (bool horizontal : {false, true})
            EXPECT_EQ(rebuilt.GetNearestDistance(at, horizontal), fresh.GetNearestDistance(at, horizontal))
                << at.x << " " << at.y << " " << at.z;
    }
}

TEST(SegmentedCurvef, ClosedCurveWrapsLaps)
{
    SegmentedCurvef ring;
    ASSERT_TRUE(ring.Build(Ring(), 0.5f));
    const float total = ring.GetTotalLength();
    ASSERT_GT(ring.GetSampleCount(), 200);
    EXPECT_NEAR(total, Ring().GetTotalLength(), 0.3f);
    ExpectPoint(ring.GetEndPoint(), ring.GetSample(0).point, 1e-3f);

    // Distances of parameters count whole laps.
    const float quarter = ring.GetDistance(0.25f);
    EXPECT_NEAR(ring.GetDistance(2.25f), 2 * total + quarter, 1e-3f);
    EXPECT_NEAR(ring.GetDistance(1.0f), total, 1e-3f);
    // A negative parameter is measured back from the end: -0.25 lies as far
    // before the end as 0.75 lies after the start.
    EXPECT_NEAR(ring.GetDistance(-0.25f), total - ring.GetDistance(0.75f), 1e-3f);

    // A positive distance wraps into one lap; a negative one counts laps back.
    const float p = ring.GetParameter(30.0f);
    EXPECT_NEAR(ring.GetParameter(30.0f + total), p, 1e-5f);
    EXPECT_NEAR(ring.GetParameter(30.0f + 3 * total), p, 1e-4f);
    EXPECT_NEAR(ring.GetParameter(-30.0f), -(1 - ring.GetParameter(total - 30.0f)), 1e-5f);
    EXPECT_NEAR(ring.GetParameter(-30.0f - total), -(2 - ring.GetParameter(total - 30.0f)), 1e-5f);
    EXPECT_NEAR(ring.GetDistance(ring.GetParameter(30.0f)), 30.0f, 1e-3f);

    // Far-out distances end (laps no longer change the value in float).
    const float far = ring.GetParameter(1e10f);
    EXPECT_GE(far, 0.0f);
    EXPECT_LE(far, 1.0f);
    EXPECT_EQ(ring.GetParameter(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
}

TEST(SegmentedCurvef, NearestDistanceOnAClosedCurveWrapsOnce)
{
    SegmentedCurvef ring;
    ASSERT_TRUE(ring.Build(Ring(), 0.5f));
    const float total = ring.GetTotalLength();
    const Vector3f start = ring.GetSample(0).point;
    Vector3f tangent;
    ASSERT_TRUE(ring.GetTangent(tangent, 0.0f));

    // Just behind the start: just below the total length.
    const float behind = ring.GetNearestDistance(start - 0.3f * tangent, false);
    EXPECT_NEAR(behind, total - 0.3f, 0.01f);
    EXPECT_LT(behind, total);
    // Just after the start, and a point outside the ring a quarter round.
    EXPECT_NEAR(ring.GetNearestDistance(start + 0.3f * tangent, false), 0.3f, 0.01f);
    const float d = ring.GetDistance(0.25f);
    const Vector3f side = ring.GetPosition(d);
    EXPECT_NEAR(ring.GetNearestDistance(1.1f * side, true), d, 0.05f);
}

TEST(SegmentedCurvef, TangentBlendsNeighbouringSegments)
{
    // Two legs of 10 at right angles, each run at the same speed: sample 10
    // is the corner and all segments span equal parameter ranges. (A sample
    // drifting by d along the first leg lands sqrt(2d) up the second, hence
    // the tolerances.)
    const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0)};
    SegmentedCurvef corner;
    ASSERT_TRUE(corner.Build(BSplineCurvef(3, points, 1, false, true), 1.0f));
    ASSERT_GE(corner.GetSampleCount(), 20);
    ExpectPoint(corner.GetSample(10).point, Vector3f(10, 0, 0), 0.02f);

    const float h = std::sqrt(0.5f);
    Vector3f tangent;
    ASSERT_TRUE(corner.GetTangent(tangent, corner.GetSample(10).parameter));
    ExpectPoint(tangent, Vector3f(h, h, 0), 0.02f);
    // The middle of a segment takes its own direction.
    const float middle = 0.5f * (corner.GetSample(7).parameter + corner.GetSample(8).parameter);
    ASSERT_TRUE(corner.GetTangent(tangent, middle));
    ExpectPoint(tangent, Vector3f(1, 0, 0), 1e-4f);
    // Three quarters along the segment before the corner: a quarter of the
    // way from its direction towards the next one.
    const float late = 0.25f * corner.GetSample(9).parameter + 0.75f * corner.GetSample(10).parameter;
    ASSERT_TRUE(corner.GetTangent(tangent, late));
    Vector3f expected(0.75f, 0.25f, 0);
    expected.Normalize();
    ExpectPoint(tangent, expected, 0.02f);
    // Near the ends of the table the plain segment direction is used.
    const float early = 0.5f * (corner.GetSample(1).parameter + corner.GetSample(2).parameter);
    ASSERT_TRUE(corner.GetTangent(tangent, early + 0.01f));
    ExpectPoint(tangent, Vector3f(1, 0, 0), 1e-4f);
}

TEST(SegmentedCurvef, ShortCurveHasOneSample)
{
    SegmentedCurvef curve;
    ASSERT_TRUE(curve.Build(Line(lineStart, lineDirection, 0.5f), 1.0f));
    ASSERT_EQ(curve.GetSampleCount(), 1);
    EXPECT_NEAR(curve.GetTotalLength(), 0.5f, 1e-6f);

    Vector3f tangent(7, 7, 7);
    EXPECT_FALSE(curve.GetTangent(tangent, 0.5f));
    EXPECT_EQ(tangent, Vector3f(7, 7, 7));
    // A quarter of a spacing: a quarter of the way to the end.
    ExpectPoint(curve.GetPosition(0.25f), 0.75f * curve.GetSample(0).point + 0.25f * curve.GetEndPoint(),
                1e-6f);
    EXPECT_NEAR(curve.GetDistance(0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(curve.GetNearestDistance(lineStart + 0.2f * lineDirection, false), 0.2f, 1e-5f);
}

TEST(SegmentedCurvef, EmptyCurveAnswersTheStart)
{
    SegmentedCurvef curve;
    EXPECT_EQ(curve.GetSampleCount(), 0);
    EXPECT_EQ(curve.GetSourceCurve(), nullptr);
    EXPECT_EQ(curve.GetPosition(3), Vector3f(0, 0, 0));
    EXPECT_EQ(curve.GetParameter(3), 0.0f);
    EXPECT_EQ(curve.GetDistance(0.5f), 0.0f);
    EXPECT_EQ(curve.GetNearestDistance(Vector3f(1, 2, 3), false), 0.0f);
    Vector3f tangent;
    EXPECT_FALSE(curve.GetTangent(tangent, 0.5f));
}

TEST(SegmentedCurvef, BuildRefusesBadSpacingsAndStartsEachTableAnew)
{
    SegmentedCurvef curve;
    const BSplineCurvef line = Line(lineStart, lineDirection, 10.5f);
    for (float spacing :
         {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        LogLines log;
        EXPECT_FALSE(curve.Build(line, spacing)) << spacing;
        EXPECT_TRUE(log.Has("SegmentedCurvef::Build: spacing")) << log.All();
        EXPECT_EQ(curve.GetSampleCount(), 0);
    }

    ASSERT_TRUE(curve.Build(line, 1.0f));
    ASSERT_TRUE(curve.Build(line, 2.0f));
    EXPECT_EQ(curve.GetSampleCount(), 6);
    ExpectPoint(curve.GetPosition(4.0f), lineStart + 4.0f * lineDirection, 2e-3f);
}

// --- Stream ---------------------------------------------------------------

std::string LeFloat(float f)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &f, 4);
    return out;
}

std::string Le32(std::int32_t v)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

class SegmentedCurvefStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Object::InstallFactory(SegmentedCurvef::ClassType(), &SegmentedCurvef::Factory);
        original = Pointer<SegmentedCurvef>(new SegmentedCurvef);
        original->SetName("track");
        ASSERT_TRUE(original->Build(Ring(true), 0.75f));
        bytes = StreamTesting::SaveOrDie({original});
        curveSize = original->GetSourceCurve()->GetStreamSize();
        // The spacing, after it the curve record, then the record's
        // dynamic-attribute count.
        spacingAt = bytes.size() - 4 - static_cast<std::size_t>(curveSize) - 4;
    }

    static Pointer<SegmentedCurvef> Load(const std::string& data)
    {
        Stream stream;
        if (!stream.Load(data.data(), static_cast<int>(data.size())) || !stream.Link() ||
            stream.GetObjectCount() != 1)
            return Pointer<SegmentedCurvef>();
        return Pointer<SegmentedCurvef>(static_cast<SegmentedCurvef*>(stream.GetObjectAt(0)));
    }

    Pointer<SegmentedCurvef> original;
    std::string bytes;
    int curveSize = 0;
    std::size_t spacingAt = 0;
};

TEST_F(SegmentedCurvefStream, RecordHoldsSpacingAndCurveAndTheLoadBuildsTheTable)
{
    EXPECT_EQ(original->GetStreamSize(StreamFormatVersion::Current()),
              original->Object::GetStreamSize(StreamFormatVersion::Current()) + 4 + curveSize);
    EXPECT_EQ(original->GetStreamSize(StreamFormatVersion(1, 2)),
              original->GetStreamSize(StreamFormatVersion::Current()) + 4);
    EXPECT_EQ(bytes.substr(spacingAt, 4), LeFloat(0.75f));

    Pointer<SegmentedCurvef> loaded = Load(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), String("track"));
    EXPECT_EQ(loaded->GetSpacing(), 0.75f);
    ASSERT_EQ(loaded->GetSampleCount(), original->GetSampleCount());
    EXPECT_EQ(loaded->GetTotalLength(), original->GetTotalLength());
    for (int i = 0; i < loaded->GetSampleCount(); i += 17)
        EXPECT_EQ(loaded->GetSample(i).point, original->GetSample(i).point);
    ASSERT_NE(loaded->GetSourceCurve(), nullptr);
    EXPECT_TRUE(loaded->GetSourceCurve()->IsLoop());
    EXPECT_TRUE(loaded->GetSourceCurve()->IsOpen());
    EXPECT_EQ(StreamTesting::SaveOrDie({loaded}).substr(spacingAt), bytes.substr(spacingAt));
}

TEST_F(SegmentedCurvefStream, OldStreamsCarryAWordBeforeTheSpacing)
{
    // Version 1.02: no schema count after the external references, no
    // dynamic-attribute count after the record, one ignored word.
    std::string old = bytes;
    old.replace(24, 4, "1.02");
    std::string body =
        old.substr(0, spacingAt) + Le32(12345) + old.substr(spacingAt, old.size() - 4 - spacingAt);
    body.erase(29 + 4, 4);
    Pointer<SegmentedCurvef> loaded = Load(body);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetSpacing(), 0.75f);
    EXPECT_EQ(loaded->GetSampleCount(), original->GetSampleCount());
}

TEST_F(SegmentedCurvefStream, BadSpacingOrCountsFailTheLoad)
{
    const std::size_t curveAt = spacingAt + 4;
    struct Case
    {
        const char* name;
        std::size_t at;
        std::string bytes;
        const char* log;
    } const cases[] = {
        {"zero spacing", spacingAt, LeFloat(0.0f), "SegmentedCurvef::Load: spacing 0"},
        {"negative spacing", spacingAt, LeFloat(-2.0f), "SegmentedCurvef::Load: spacing -2"},
        {"NaN spacing", spacingAt, LeFloat(std::numeric_limits<float>::quiet_NaN()),
         "SegmentedCurvef::Load: spacing"},
        {"degree 0", curveAt + 4, Le32(0), "BSplineCurve::Load"},
        {"degree n", curveAt + 4, Le32(12), "BSplineCurve::Load"},
        {"one point", curveAt, Le32(1), "BSplineCurve::Load"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bad = bytes;
        bad.replace(c.at, c.bytes.size(), c.bytes);
        LogLines log;
        EXPECT_FALSE(Load(bad));
        EXPECT_TRUE(log.Has(c.log)) << log.All();
    }
}

} // namespace

namespace
{

// The nearest-point search without its boxes: every hundredth sample, the
// end point, then every sample of the window around the best, each taken
// only when strictly nearer, and the foot on the segment beside it.
float PlainNearestDistance(const SegmentedCurvef& curve, const Vector3f& position, bool horizontal)
{
    const int n = curve.GetSampleCount();
    if (n <= 0)
        return 0.0f;
    auto squared = [horizontal](const Vector3f& v)
    { return horizontal ? v.x * v.x + v.z * v.z : v.x * v.x + v.y * v.y + v.z * v.z; };
    auto dot = [horizontal](const Vector3f& a, const Vector3f& b)
    { return horizontal ? a.x * b.x + a.z * b.z : a.Dot(b); };
    int best = 0;
    float bestDistance = squared(position - curve.GetSample(0).point);
    if (!(bestDistance < FLT_MAX))
        return 0.0f;
    auto consider = [&](int i, const Vector3f& point)
    {
        const float d = squared(position - point);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    };
    for (int i = 100; i < n; i += 100)
        consider(i, curve.GetSample(i).point);
    consider(n, curve.GetEndPoint());
    const int from = best - 99 > 0 ? best - 99 : 0;
    const int to = best + 100 < n ? best + 100 : n;
    for (int i = from; i < to; ++i)
        consider(i, curve.GetSample(i).point);

    const int h = best;
    const Vector3f& p = h == n ? curve.GetEndPoint() : curve.GetSample(h).point;
    const float along = h == n ? curve.GetTotalLength() : static_cast<float>(h) * curve.GetSpacing();
    Vector3f back;
    Vector3f forward;
    if (h > 0)
        back = curve.GetSample(h - 1).point - p;
    if (h < n)
        forward = (h + 1 == n ? curve.GetEndPoint() : curve.GetSample(h + 1).point) - p;
    else
        forward = -1.0f * back;
    if (h == 0)
        back = -1.0f * forward;
    const Vector3f r = position - p;
    float result = along;
    const float backLength = std::sqrt(squared(back));
    const float b = backLength > 0.0f ? dot(r, back) / backLength : 0.0f;
    if (b > 0.0f)
    {
        result = along - b;
    }
    else
    {
        const float forwardLength = std::sqrt(squared(forward));
        if (forwardLength > 0.0f)
            result = along + dot(r, forward) / forwardLength;
    }
    const BSplineCurvef* source = curve.GetSourceCurve();
    if ((!source || source->IsOpen()) && !(source && source->IsLoop()))
        return result;
    if (result < 0.0f)
        result += curve.GetTotalLength();
    if (result >= curve.GetTotalLength())
        result -= curve.GetTotalLength();
    return result;
}

} // namespace

// The search gives the plain scan's bits wherever it passes over runs of
// samples: beside and between samples (where two lie equally near, the
// earlier one counts, and a sample no nearer than a coarse one does not
// replace it), far from the line, around a ring's centre where every sample
// lies about as far, and in both measures.
TEST(SegmentedCurvef, NearestDistanceIsThatOfThePlainScan)
{
    Vector3f points[40];
    for (int i = 0; i < 40; ++i)
    {
        const float t = static_cast<float>(i);
        points[i] = Vector3f(25.0f * std::sin(0.7f * t), -4.0f * t, 30.0f * t);
    }
    SegmentedCurvef winding;
    ASSERT_TRUE(winding.Build(BSplineCurvef(40, points, 3, false, true), 0.5f));
    SegmentedCurvef straight;
    ASSERT_TRUE(straight.Build(Line(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1000.0f), 1.0f));
    SegmentedCurvef ring;
    ASSERT_TRUE(ring.Build(Ring(), 0.25f));
    int ties = 0;
    for (const SegmentedCurvef* curve : {&winding, &straight, &ring})
    {
        std::vector<Vector3f> positions;
        const int n = curve->GetSampleCount();
        for (int i = 0; i + 1 < n; i += 7)
        {
            const Vector3f& p = curve->GetSample(i).point;
            const Vector3f& q = curve->GetSample(i + 1).point;
            const Vector3f middle = 0.5f * (p + q);
            positions.push_back(middle);
            positions.push_back(middle + Vector3f(0.0f, 3.0f, 0.0f));
            positions.push_back(p + Vector3f(0.2f, -0.3f, 0.1f));
            positions.push_back(p + Vector3f(40.0f, 10.0f, -25.0f));
            ties += (middle - p).SquaredLength() == (middle - q).SquaredLength();
        }
        for (int k = 0; k < 50; ++k)
            positions.push_back(
                Vector3f(0.01f * static_cast<float>(k % 7), 0.0f, 0.01f * static_cast<float>(k / 7)));
        positions.push_back(curve->GetEndPoint() + Vector3f(0.0f, 0.0f, 5.0f));
        for (const Vector3f& at : positions)
        {
            for (const bool horizontal : {false, true})
            {
                const float expected = PlainNearestDistance(*curve, at, horizontal);
                const float actual = curve->GetNearestDistance(at, horizontal);
                ASSERT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0)
                    << actual << " for " << expected << " at " << at.x << " " << at.y << " " << at.z;
            }
        }
    }
    EXPECT_GT(ties, 100);
}
