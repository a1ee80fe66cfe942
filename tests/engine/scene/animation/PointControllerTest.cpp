/*
 * Drives a PointController attached to a Polypoint and checks how the object and its points move.
 * A local subclass writes the controller's speeds and axes directly. The tests attach it first and
 * set the motion afterwards, because attaching sizes the per-point arrays and clears the motion.
 * They then call Update with a time and read the result from the local transform, the vertices or
 * the normals. The last test sends the pair through a stream before it updates.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/math/Maths.h"
#include "engine/scene/animation/PointController.h"
#include "engine/scene/geometry/Polypoint.h"

#include <gtest/gtest.h>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

namespace
{

// SetUp runs before each test, so the same factories are registered several times in one process.
class PointControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallAnimationFactories();
        PointController::InitializeFactory();
        Polypoint::InitializeFactory();
    }
};

class Points : public PointController
{
public:
    // The update times used here reach at most 2, well below this maximum.
    Points() { SetMaxTime(100.0); }
    void System(float linearSpeed, const Vector3f& linearAxis, float angularSpeed,
                const Vector3f& angularAxis)
    {
        systemLinearSpeed = linearSpeed;
        systemLinearAxis = linearAxis;
        systemAngularSpeed = angularSpeed;
        systemAngularAxis = angularAxis;
    }
    // The index is not checked, so the controller must already be attached to an object with more
    // than i vertices.
    void Point(int i, float linearSpeed, const Vector3f& linearAxis, float angularSpeed,
               const Vector3f& angularAxis)
    {
        pointLinearSpeeds[i] = linearSpeed;
        pointLinearAxes[i] = linearAxis;
        pointAngularSpeeds[i] = angularSpeed;
        pointAngularAxes[i] = angularAxis;
    }
};

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(PointControllerTest, WithoutPointsOnlyTheObjectMovesAndTheMotionAccumulates)
{
    Pointer<Polypoint> set(new Polypoint);
    Pointer<Points> c(new Points);
    set->AttachController(c);
    EXPECT_EQ(c->GetPointCount(), 0);
    // Set after AttachController, since attaching would put the speed back to 0 and the axis to z.
    c->System(2.0f, Vector3f::UNIT_X, Math::HALF_PI, Vector3f::UNIT_Z);

    ASSERT_TRUE(c->Update(1.0));
    ExpectNear(set->local.GetTranslate(), Vector3f(2, 0, 0), "2 x 1 along x");
    ExpectNear(set->local.GetRotate() * Vector3f::UNIT_X, Vector3f(0, 1, 0), "a quarter turn");
    // An update adds speed times the given time, not times the difference from the last one: 2 x 1
    // + 2 x 2 = 6. The turns add up the same way, 90 + 180 = 270 degrees, which takes x to -y.
    ASSERT_TRUE(c->Update(2.0));
    ExpectNear(set->local.GetTranslate(), Vector3f(6, 0, 0), "plus 2 x 2");
    ExpectNear(set->local.GetRotate() * Vector3f::UNIT_X, Vector3f(0, -1, 0), "plus a half turn");
    // Repeating the time of the last update reports that nothing was done.
    EXPECT_FALSE(c->Update(2.0));
}

TEST_F(PointControllerTest, ActivePointsMoveAndTheirNormalsTurn)
{
    Pointer<Polypoint> set(new Polypoint);
    set->SetVertices(Vectors({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    set->SetNormals(Vectors({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}));
    // The third vertex stays inactive although the controller holds motion for it; otherwise it
    // would rise by 3 x 0.5 = 1.5.
    set->SetActiveQuantity(2);
    Pointer<Points> c(new Points);
    set->AttachController(c); // one point per vertex
    ASSERT_EQ(c->GetPointCount(), 3);
    for (int i = 0; i < 3; ++i)
        c->Point(i, 1.0f + i, Vector3f::UNIT_Y, Math::HALF_PI, Vector3f::UNIT_Z);

    ASSERT_TRUE(c->Update(0.5));
    const Vector3f* v = set->GetVertices()->GetData();
    const Vector3f* n = set->GetNormals()->GetData();
    ExpectNear(v[0], Vector3f(0, 0.5f, 0), "speed 1");
    ExpectNear(v[1], Vector3f(1, 1.0f, 0), "speed 2");
    ExpectNear(v[2], Vector3f(2, 0, 0), "beyond the active points");
    // The angle is half of pi / 2, so cosine and sine are both sqrt(0.5).
    const float h = std::sqrt(0.5f);
    ExpectNear(n[0], Vector3f(h, h, 0), "an eighth of a turn");
    ExpectNear(n[1], Vector3f(h, h, 0), "");
    ExpectNear(n[2], Vector3f(1, 0, 0), "beyond the active points");
    EXPECT_NEAR(n[0].Length(), 1.0f, 1e-6f);
}

TEST_F(PointControllerTest, ArraysShorterThanThePointCountAreNotOverrun)
{
    Pointer<Polypoint> set(new Polypoint);
    set->SetVertices(Vectors({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    set->SetActiveQuantity(4);
    Pointer<Points> c(new Points);
    set->AttachController(c);
    ASSERT_EQ(c->GetPointCount(), 4);
    for (int i = 0; i < 4; ++i)
        c->Point(i, 1.0f, Vector3f::UNIT_X, 1.0f, Vector3f::UNIT_Z);
    // The arrays are swapped for shorter ones behind the controller's back.
    set->SetVertices(Vectors({{0, 0, 0}, {0, 0, 0}}));
    set->SetNormals(Vectors({{0, 1, 0}}));
    // The active quantity still says 4 while two vertices and one normal are left, so the update
    // has to limit itself by the length of each array.
    ASSERT_EQ(set->GetActiveQuantity(), 4);

    ASSERT_TRUE(c->Update(1.0));
    ExpectNear(set->GetVertices()->GetData()[1], Vector3f(1, 0, 0), "the points both have");
    // Turning (0, 1, 0) about z by 1 radian gives (-sin 1, cos 1, 0).
    ExpectNear(set->GetNormals()->GetData()[0], Vector3f(-std::sin(1.0f), std::cos(1.0f), 0), "turned by 1");
}

TEST_F(PointControllerTest, StreamKeepsTheSystemMotionOfAControllerWithPoints)
{
    Pointer<Polypoint> set(new Polypoint);
    set->SetVertices(Vectors({{0, 0, 0}, {1, 0, 0}}));
    Pointer<Points> c(new Points);
    set->AttachController(c);
    c->System(3.0f, Vector3f::UNIT_Y, 0.5f, Vector3f::UNIT_X);
    // Point 1 gets its own motion next to the system's, so a stream that mixed up the two sets of
    // values would show.
    c->Point(1, 4.0f, Vector3f::UNIT_X, 0.25f, Vector3f::UNIT_Y);

    // The set is the one root; the controller is saved because the set refers to it.
    auto roots = LoadRoots(SaveRoots({set}));
    ASSERT_EQ(roots.size(), 1u);
    auto* loadedSet = static_cast<Polypoint*>(roots[0].Get());
    ASSERT_EQ(loadedSet->GetControllerCount(), 1);
    auto* loaded = static_cast<PointController*>(loadedSet->GetController(0));
    ASSERT_TRUE(loaded->IsKindOf(PointController::ClassType()));
    EXPECT_EQ(loaded->GetPointCount(), 2);
    EXPECT_EQ(loaded->GetSystemLinearSpeed(), 3.0f);
    EXPECT_EQ(loaded->GetSystemAngularSpeed(), 0.5f);
    EXPECT_TRUE(loaded->GetSystemLinearAxis() == Vector3f::UNIT_Y);
    EXPECT_TRUE(loaded->GetSystemAngularAxis() == Vector3f::UNIT_X);

    // Makes sure that point 1 counts as active before the loaded controller moves it from x = 1 by
    // 4 x 1 to 5.
    loadedSet->SetActiveQuantity(2);
    ASSERT_TRUE(loaded->Update(1.0));
    ExpectNear(loadedSet->GetVertices()->GetData()[1], Vector3f(5, 0, 0), "the point's own speed came back");
    ExpectNear(loadedSet->local.GetTranslate(), Vector3f(0, 3, 0), "and the system's");

    // Attaching to an object starts the motion afresh.
    loaded->SetObject(loadedSet);
    EXPECT_EQ(loaded->GetSystemLinearSpeed(), 0.0f);
    EXPECT_TRUE(loaded->GetSystemLinearAxis() == Vector3f::UNIT_Z);
    // Without an object there are no vertices to match, so the point count drops to 0.
    loaded->SetObject(nullptr);
    EXPECT_EQ(loaded->GetPointCount(), 0);
}

} // namespace
