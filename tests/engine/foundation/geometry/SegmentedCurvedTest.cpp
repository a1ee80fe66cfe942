/*
 * Checks the double-precision table of evenly spaced samples along a curve, using straight lines
 * whose points are easy to compute. The first test builds tables and compares samples, lengths and
 * end values. The second saves a curve to a stream, loads it back, and then damages the stored
 * spacing to see the load fail.
 */
#include "engine/foundation/geometry/SegmentedCurved.h"

#include "engine/foundation/stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Fm3;
using StreamTesting::LogLines;

namespace
{

BSplineCurved Line(double length)
{
    // The direction (0.6, 0, 0.8) has unit length, so the two points lie exactly length apart.
    const Vector3d points[2] = {Vector3d(1, 2, 3), Vector3d(1 + 0.6 * length, 2, 3 + 0.8 * length)};
    return BSplineCurved(2, points, 1, false, true);
}

TEST(SegmentedCurved, BuildsTheSameTableInDoublePrecision)
{
    SegmentedCurved curve;
    ASSERT_TRUE(curve.Build(Line(10.5), 1.0));
    // Samples at 0, 1, ... 10; the remaining half unit ends at the end point, which is not a
    // sample.
    ASSERT_EQ(curve.GetSampleCount(), 11);
    for (int i = 0; i < 11; ++i)
    {
        const Vector3d& p = curve.GetSample(i).point;
        // Allowed error grows with the index, since small errors in the spacing add up along the
        // table.
        EXPECT_NEAR(p.x, 1 + 0.6 * i, 2e-4 * (i + 1));
        EXPECT_NEAR(p.z, 3 + 0.8 * i, 2e-4 * (i + 1));
    }
    EXPECT_NEAR(curve.GetTotalLength(), 10.5, 2e-3);
    EXPECT_NEAR(curve.GetEndPoint().z, 3 + 0.8 * 10.5, 1e-12);
    // The parameter runs from 0 to 1 over the whole line, so the derivative is the direction times
    // the length.
    EXPECT_NEAR(curve.GetStartDerivative().x, 0.6 * 10.5, 1e-12);

    // Shorter than one spacing: one sample.
    ASSERT_TRUE(curve.Build(Line(0.5), 1.0));
    EXPECT_EQ(curve.GetSampleCount(), 1);
    EXPECT_NEAR(curve.GetTotalLength(), 0.5, 1e-12);

    LogLines log;
    EXPECT_FALSE(curve.Build(Line(3), 0.0));
    EXPECT_TRUE(log.Has("SegmentedCurved::Build: spacing 0")) << log.All();
    // The refused build leaves the previous one-sample table in place.
    EXPECT_EQ(curve.GetSampleCount(), 1);
}

Pointer<SegmentedCurved> Load(const std::string& data)
{
    Stream stream;
    if (!stream.Load(data.data(), static_cast<int>(data.size())) || !stream.Link() ||
        stream.GetObjectCount() != 1)
        return Pointer<SegmentedCurved>();
    // The cast is unchecked: the data must hold a SegmentedCurved. The Pointer is made before the
    // local stream is destroyed.
    return Pointer<SegmentedCurved>(static_cast<SegmentedCurved*>(stream.GetObjectAt(0)));
}

TEST(SegmentedCurved, StreamRecordWithEightByteValues)
{
    Object::InstallFactory(SegmentedCurved::ClassType(), &SegmentedCurved::Factory);
    Pointer<SegmentedCurved> original(new SegmentedCurved);
    ASSERT_TRUE(original->Build(Line(10.5), 0.5));
    const int curveSize = original->GetSourceCurve()->GetStreamSize();
    EXPECT_EQ(curveSize, (8 - 1) * 8 + 19);
    EXPECT_EQ(original->GetStreamSize(StreamFormatVersion::Current()),
              original->Object::GetStreamSize(StreamFormatVersion::Current()) + 8 + curveSize);

    const std::string bytes = StreamTesting::SaveOrDie({original});
    // Counted back from the end: 4 bytes close the record, before them lies the curve, and before
    // that the 8-byte spacing.
    const std::size_t spacingAt = bytes.size() - 4 - static_cast<std::size_t>(curveSize) - 8;
    double spacing = 0;
    std::memcpy(&spacing, bytes.data() + spacingAt, 8);
    EXPECT_EQ(spacing, 0.5);

    Pointer<SegmentedCurved> loaded = Load(bytes);
    ASSERT_TRUE(loaded);
    // The record holds the spacing and the curve but no samples, so the load has to rebuild the
    // same table from them.
    EXPECT_EQ(loaded->GetSampleCount(), original->GetSampleCount());
    EXPECT_EQ(loaded->GetTotalLength(), original->GetTotalLength());

    // A spacing of zero or below fails the load.
    for (double bad : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()})
    {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + spacingAt, &bad, 8);
        LogLines log;
        EXPECT_FALSE(Load(damaged)) << bad;
        EXPECT_TRUE(log.Has("SegmentedCurved::Load: spacing")) << log.All();
    }
}

} // namespace
