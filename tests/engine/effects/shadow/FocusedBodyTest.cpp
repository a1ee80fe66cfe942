#include "engine/effects/shadow/FocusedBody.h"
#include "engine/effects/shadow/ShadowScratch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace Fm3;

class FocusedBodyTest : public ::testing::Test
{
protected:
    void TearDown() override { ShadowScratch::Release(); }
};

// The axis-aligned cube of half size h as a body of six square faces.
ConvexBody Cube(double h, double shiftSideZ = 0.0)
{
    ShadowMatrix scale = ShadowMatrix::Identity();
    scale.m[0] = scale.m[5] = scale.m[10] = h;
    ConvexBody body = FocusedBody::FrustumBody(scale);
    // Face 3 is the side x = +h; moving its z values leaves a gap along its
    // edges with the faces z = -h and z = +h.
    for (int i = 0; i < body[3].GetCount(); ++i)
        body[3][i].z += shiftSideZ;
    return body;
}

int CountPoints(const ConvexBody& body)
{
    int n = 0;
    for (int i = 0; i < body.GetCount(); ++i)
        n += body[i].GetCount();
    return n;
}

TEST_F(FocusedBodyTest, BoxThatContainsTheFrustumKeepsItsSixFaces)
{
    const ConvexBody body = FocusedBody::ClipByBox(FocusedBody::FrustumBody(ShadowMatrix::Identity()),
                                                   {-2.0, -2.0, -2.0}, {3.0, 2.0, 2.0});
    ASSERT_EQ(body.GetCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_EQ(body[i].GetCount(), 4) << i;
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_EQ(std::fabs(body[i][j].x), 1.0);
            EXPECT_EQ(std::fabs(body[i][j].y), 1.0);
            EXPECT_EQ(std::fabs(body[i][j].z), 1.0);
        }
    }
    // The faces in their order: near, far, left, right, bottom, top.
    const double BodyPoint::*axes[6] = {&BodyPoint::z, &BodyPoint::z, &BodyPoint::x,
                                        &BodyPoint::x, &BodyPoint::y, &BodyPoint::y};
    const double sides[6] = {-1.0, 1.0, -1.0, 1.0, -1.0, 1.0};
    for (int i = 0; i < 6; ++i)
    {
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(body[i][j].*axes[i], sides[i]) << i;
    }
}

TEST_F(FocusedBodyTest, PlaneCutsTheBodyAndClosesItWithACap)
{
    // x <= 0.5 cuts off the face x = +1.
    const ConvexBody body = FocusedBody::ClipByPlane(Cube(1.0), {1.0, 0.0, 0.0}, 0.5);
    ASSERT_EQ(body.GetCount(), 6); // five faces kept, one cap
    for (int i = 0; i < body.GetCount(); ++i)
    {
        EXPECT_EQ(body[i].GetCount(), 4) << i;
        for (int j = 0; j < body[i].GetCount(); ++j)
            EXPECT_LE(body[i][j].x, 0.5);
    }
    const BodyPolygon& cap = body.Last();
    for (int j = 0; j < cap.GetCount(); ++j)
        EXPECT_EQ(cap[j].x, 0.5);
    // The cap's four corners are the four distinct corners of the cut.
    for (int j = 0; j < 4; ++j)
    {
        for (int k = j + 1; k < 4; ++k)
            EXPECT_FALSE(FocusedBody::Matches(cap[j], cap[k])) << j << " " << k;
    }
}

TEST_F(FocusedBodyTest, BodyWhollyOutsideLosesEveryFace)
{
    EXPECT_EQ(FocusedBody::ClipByPlane(Cube(1.0), {1.0, 0.0, 0.0}, -2.0).GetCount(), 0);
    const PointList points =
        FocusedBody::Compute(ShadowMatrix::Translation({50.0, 0.0, 0.0}), {0.0, -1.0, 0.0},
                             {-10.0, -10.0, -10.0}, {10.0, 10.0, 10.0});
    EXPECT_EQ(points.GetCount(), 0);
}

TEST_F(FocusedBodyTest, CapPointsMatchWithinTheTolerance)
{
    struct Case
    {
        BodyPoint cap;
        BodyPoint candidate;
        bool same;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, true},
        {{0.5, 0.5, 0.5}, {0.5009, 0.4991, 0.5}, true},
        {{0.5, 0.5, 0.5}, {0.502, 0.5, 0.5}, false},
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.498}, false},
        {{-0.2, 0.0, 0.9}, {-0.2, 0.002, 0.9}, false},
        // Large coordinates: 0.001 of the candidate's value.
        {{1000.0, 0.0, 0.0}, {1000.9, 0.0, 0.0}, true},
        {{1000.0, 0.0, 0.0}, {1001.5, 0.0, 0.0}, false},
        {{-5000.0, 1.0, 1.0}, {-5004.0, 1.0, 1.0}, true},
        {{INFINITY, 0.0, 0.0}, {INFINITY, 0.0, 0.0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusedBody::Matches(c.cap, c.candidate), c.same) << c.candidate.x << " " << c.candidate.y;
}

TEST_F(FocusedBodyTest, CapChainsCrossingsThatDifferWithinTheTolerance)
{
    // y <= 0 through a cube of half size 0.5: the four side faces each
    // cross it twice, and the cap chains their crossings.
    struct Case
    {
        double shift;
        bool closed;
    };
    for (const Case& c : {Case{0.0, true}, Case{0.0005, true}, Case{0.002, false}})
    {
        const ConvexBody body = FocusedBody::ClipByPlane(Cube(0.5, c.shift), {0.0, 1.0, 0.0}, 0.0);
        ASSERT_EQ(body.GetCount(), 6) << c.shift;
        if (c.closed)
            EXPECT_EQ(body.Last().GetCount(), 4) << c.shift;
        else
            EXPECT_LT(body.Last().GetCount(), 4) << c.shift; // the chain breaks at the gap
    }
}

TEST_F(FocusedBodyTest, RaysTowardsTheLightAddWhereTheyLeaveTheBox)
{
    const BodyPoint min{-10.0, -10.0, -10.0};
    const BodyPoint max{10.0, 10.0, 10.0};
    BodyPoint exit{};
    struct Case
    {
        BodyPoint origin;
        BodyPoint direction;
        bool leaves;
        BodyPoint at;
    };
    const Case cases[] = {
        {{1.0, 2.0, 3.0}, {0.0, 1.0, 0.0}, true, {1.0, 10.0, 3.0}},
        {{1.0, 2.0, 3.0}, {0.0, 0.0, -2.0}, true, {1.0, 2.0, -10.0}},
        {{0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, true, {10.0, 10.0, 0.0}},
        {{9.0, 0.0, 0.0}, {1.0, 0.1, 0.0}, true, {10.0, 0.1, 0.0}},
        // From outside through the box: where it leaves on the far side.
        {{-20.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, true, {10.0, 0.0, 0.0}},
        // Outside a slab it does not cross, or moving away from the box.
        {{0.0, 20.0, 0.0}, {1.0, 0.0, 0.0}, false, {}},
        {{20.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, false, {}},
        {{-20.0, 0.0, 0.0}, {1.0, 5.0, 0.0}, false, {}},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(FocusedBody::RayExit(c.origin, c.direction, min, max, exit), c.leaves) << c.origin.x;
        if (!c.leaves)
            continue;
        EXPECT_NEAR(exit.x, c.at.x, 1e-12);
        EXPECT_NEAR(exit.y, c.at.y, 1e-12);
        EXPECT_NEAR(exit.z, c.at.z, 1e-12);
    }

    // Every point of the body gets its exit point after all body points.
    const PointList points = FocusedBody::Compute(ShadowMatrix::Identity(), {0.0, -1.0, 0.0}, min, max);
    ASSERT_EQ(points.GetCount(), 48);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ(points[24 + i].x, points[i].x);
        EXPECT_EQ(points[24 + i].y, 10.0);
        EXPECT_EQ(points[24 + i].z, points[i].z);
    }
    EXPECT_EQ(CountPoints(FocusedBody::FrustumBody(ShadowMatrix::Identity())), 24);
}

} // namespace
