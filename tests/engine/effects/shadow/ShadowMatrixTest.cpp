#include "engine/effects/shadow/ShadowMatrix.h"

#include <gtest/gtest.h>

namespace
{

using namespace Fm3;

void ExpectNear(const BodyPoint& actual, const BodyPoint& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST(ShadowMatrixTest, TranslationLiesInTheLastFourValues)
{
    // Laid out by hand: x' = x m0 + y m4 + z m8 + m12.
    ShadowMatrix byHand = ShadowMatrix::Identity();
    byHand.m[12] = 1.0;
    byHand.m[13] = -2.0;
    byHand.m[14] = 3.0;
    ExpectNear(byHand.Transform({4.0, 5.0, 6.0}), {5.0, 3.0, 9.0});
    const ShadowMatrix built = ShadowMatrix::Translation({1.0, -2.0, 3.0});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(built.m[i], byHand.m[i]) << i;

    // A value in m4 feeds y into x'; w' comes from m3, m7, m11, m15.
    ShadowMatrix shear = ShadowMatrix::Identity();
    shear.m[4] = 2.0;
    ExpectNear(shear.Transform({1.0, 1.0, 0.0}), {3.0, 1.0, 0.0});
    ShadowMatrix halve = ShadowMatrix::Identity();
    halve.m[15] = 2.0;
    ExpectNear(halve.Transform({4.0, 2.0, 6.0}), {2.0, 1.0, 3.0});
}

TEST(ShadowMatrixTest, ProductAppliesTheLeftMatrixFirst)
{
    const ShadowMatrix a = ShadowMatrix::Translation({1.0, 0.0, 0.0});
    ShadowMatrix b = ShadowMatrix::Identity(); // a quarter turn about z: x -> y
    b.m[0] = 0.0;
    b.m[1] = 1.0;
    b.m[4] = -1.0;
    b.m[5] = 0.0;
    const BodyPoint p{2.0, 0.0, 0.0};
    ExpectNear((a * b).Transform(p), b.Transform(a.Transform(p)));
    ExpectNear((a * b).Transform(p), {0.0, 3.0, 0.0});
    ExpectNear((b * a).Transform(p), {1.0, 2.0, 0.0});
}

TEST(ShadowMatrixTest, LookAtPutsTheEyeAtTheOriginLookingDownZ)
{
    const BodyPoint eye{1.0, 2.0, 3.0};
    const ShadowMatrix view = ShadowMatrix::LookAt(eye, {0.0, -2.0, 0.0}, {0.0, 0.0, 1.0});
    ExpectNear(view.Transform(eye), {0.0, 0.0, 0.0});
    ExpectNear(view.Transform({1.0, -2.0, 3.0}), {0.0, 0.0, -4.0}); // along the direction
    ExpectNear(view.Transform({1.0, 2.0, 5.0}), {0.0, 2.0, 0.0});   // along up
    // left = direction x up
    ExpectNear(view.Transform({0.0, 2.0, 3.0}), {1.0, 0.0, 0.0});
}

} // namespace
