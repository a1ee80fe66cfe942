/*
 * Checks what forces do to the speed and direction of live particles. A force is used in two
 * steps: Update moves its clock forward and fixes the frame time, then Apply changes the particles
 * of a system by that frame time. Particles hold a unit direction and a separate speed, so the
 * expected values are worked out as velocities or displacements and compared after that split. The
 * wind tests also seed the effect generator again to foresee or count the numbers a gust draws.
 */
#include "engine/effects/particles/ParticleTestSupport.h"

#include "engine/effects/particles/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;
using namespace ParticleTesting;

namespace
{

class ParticleForceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallParticleFactories();
        EffectRandom::Seed(4711);
    }
};

// Steps the force's clock so that the next Apply works with dt.
void Clock(ParticleForce& force, double dt)
{
    // The clock begins at 0, so a first step spans the whole time. This call uses up that long
    // step, and the next one leaves just dt as the frame time.
    ASSERT_TRUE(force.Update(1.0));
    ASSERT_TRUE(force.Update(1.0 + dt));
}

// From rest, 20 x 0.1 gives a speed of 2 straight down. Thrown along x at 3, a pull of 4 x 0.5 = 2
// makes the velocity (3, -2, 0), whose length is the root of 13, 3.6056, and whose direction is
// (0.8321, -0.5547, 0).
TEST_F(ParticleForceTest, GravityAddsItsPullToTheVelocity)
{
    struct Case
    {
        const char* name;
        Vector3d direction;
        double speed;
        double strength;
        double dt;
        double expectedSpeed;
        Vector3d expectedDirection;
    };
    const Case cases[] = {
        {"from rest", Vector3d(0, 0, 0), 0.0, 20.0, 0.1, 2.0, Vector3d(0, -1, 0)},
        {"thrown along x", Vector3d(1, 0, 0), 3.0, 4.0, 0.5, 3.6056, Vector3d(0.8321, -0.5547, 0)},
    };
    for (const Case& c : cases)
    {
        MeshAndSystem s(2);
        // The reference points into the system's own particle array, so it shows what Apply
        // changes later. Slot 0 stays dead for the check at the end.
        const Particle& p = s.Place(1, Vector3d(), c.direction, c.speed);
        Pointer<GravityForce> gravity(new GravityForce);
        gravity->strength = c.strength;
        Clock(*gravity, c.dt);
        EXPECT_TRUE(gravity->Apply(s.system));
        EXPECT_NEAR(p.speed, c.expectedSpeed, 5e-5) << c.name;
        EXPECT_NEAR(p.direction.x, c.expectedDirection.x, 5e-5) << c.name;
        EXPECT_NEAR(p.direction.y, c.expectedDirection.y, 5e-5) << c.name;
        EXPECT_EQ(p.direction.z, 0.0) << c.name;
        // The displacement of the frame, d = speed x direction x dt.
        if (c.speed == 0.0)
        {
            EXPECT_NEAR(p.speed * p.direction.y * c.dt, -0.2, 1e-12);
        }
        // Dead slots are left alone.
        EXPECT_EQ(s.system->GetParticles()[0].speed, 0.0);
        EXPECT_EQ(s.system->GetParticles()[0].direction.y, 0.0);
    }
}

TEST_F(ParticleForceTest, DragSlowsDownToZeroAndKeepsTheDirection)
{
    struct Case
    {
        double coefficient, mass, friction, speed, dt, expected;
    };
    const Case cases[] = {{0.8, 1.0, 1.0, 10.0, 2.0, 0.0}, // 10 - 16 stops
                          {0.8, 2.0, 0.5, 10.0, 0.5, 9.0}};
    for (const Case& c : cases)
    {
        MeshAndSystem s(1);
        Particle& p = s.Place(0, Vector3d(), Vector3d(0, 0, 1), c.speed);
        p.mass = c.mass;
        p.friction = c.friction;
        Pointer<DragForce> drag(new DragForce);
        drag->coefficient = c.coefficient;
        Clock(*drag, c.dt);
        EXPECT_TRUE(drag->Apply(s.system));
        EXPECT_DOUBLE_EQ(p.speed, c.expected);
        EXPECT_EQ(p.direction.z, 1.0);
    }
}

TEST_F(ParticleForceTest, TheClockStepsOnlyForwardAndAFrameTimeOfZeroDoesNothing)
{
    Pointer<ParticleForce> force(new ParticleForce);
    // Time 0 is not later than the clock's start, so even this first call is refused.
    EXPECT_FALSE(force->Update(0.0));
    EXPECT_TRUE(force->Update(2.5));
    EXPECT_EQ(force->GetFrameTime(), 2.5); // the whole time on the first step
    EXPECT_TRUE(force->Update(3.0));
    EXPECT_EQ(force->GetFrameTime(), 0.5);
    // A refused step returns false and leaves the frame time as it was, so a later Apply still
    // works with 0.5.
    EXPECT_FALSE(force->Update(3.0));
    EXPECT_FALSE(force->Update(1.0));
    EXPECT_EQ(force->GetFrameTime(), 0.5);
    EXPECT_EQ(force->GetLastTime(), 3.0);

    // Never stepped: gravity and wind have nothing to do.
    MeshAndSystem s(1);
    const Particle& p = s.Place(0, Vector3d(), Vector3d(1, 0, 0), 1.0);
    Pointer<GravityForce> gravity(new GravityForce);
    Pointer<WindForce> wind(new WindForce);
    wind->strengthMin = wind->strengthMax = 5.0;
    // Without a frame time Apply still reports success; having nothing to do is not a failure.
    EXPECT_TRUE(gravity->Apply(s.system));
    EXPECT_TRUE(wind->Apply(s.system));
    EXPECT_EQ(p.speed, 1.0);
    EXPECT_EQ(p.direction.x, 1.0);
}

// Both systems update the shared force at the same time. The second attempt is refused by the
// clock but keeps the frame time, so the second system's particle gets the full pull too.
TEST_F(ParticleForceTest, AForceInTwoSystemsActsInBothWithTheSameFrameTime)
{
    MeshAndSystem first(1), second(1);
    const Particle& a = first.Place(0, Vector3d(), Vector3d(), 0.0);
    const Particle& b = second.Place(0, Vector3d(), Vector3d(), 0.0);
    Pointer<GravityForce> gravity(new GravityForce);
    gravity->strength = 10.0;
    first.system->AttachForce(gravity);
    second.system->AttachForce(gravity);
    // The first update only starts the clocks of the systems and does not step the force.
    for (MeshAndSystem* s : {&first, &second})
        ASSERT_TRUE(s->system->Update(1.0));
    for (MeshAndSystem* s : {&first, &second})
        ASSERT_TRUE(s->system->Update(1.1));
    // The force's own clock began at 0: its first step spans 1.1 s.
    EXPECT_DOUBLE_EQ(gravity->GetFrameTime(), 1.1);
    EXPECT_DOUBLE_EQ(a.speed, 11.0);
    EXPECT_DOUBLE_EQ(b.speed, 11.0);
}

TEST_F(ParticleForceTest, AGustDrawsFourNumbersAndLastsFourToTwelveSeconds)
{
    Pointer<WindForce> wind(new WindForce);
    wind->axis = Vector3d(0, -1, 0);
    wind->spread = 0.6 * 3.141592653589793;
    EffectRandom::Seed(99);
    ASSERT_TRUE(wind->Update(1.0));
    // The number that follows the gust must equal the fifth of the same seed, which shows that
    // exactly four were drawn before it.
    const int next = EffectRandom::Next();
    EffectRandom::Seed(99);
    for (int n = 0; n < 4; ++n)
        EffectRandom::Next();
    EXPECT_EQ(next, EffectRandom::Next());
    EXPECT_GE(wind->gustTimer, 4.0);
    EXPECT_LE(wind->gustTimer, 12.0);
    EXPECT_NEAR(wind->targetGust.Length(), 1.0, 1e-12);
    EXPECT_NEAR(wind->currentWind.Length(), 1.0, 1e-12);

    // While the gust lasts nothing is drawn; the timer runs down.
    const double timer = wind->gustTimer;
    // Same method as above with a new seed: if the update drew anything, the next number would no
    // longer be the first of the sequence.
    EffectRandom::Seed(5);
    const int expected = EffectRandom::Next();
    EffectRandom::Seed(5);
    ASSERT_TRUE(wind->Update(2.0));
    EXPECT_EQ(EffectRandom::Next(), expected);
    EXPECT_DOUBLE_EQ(wind->gustTimer, timer - 1.0);
}

TEST_F(ParticleForceTest, AGustIsTurnedAwayFromTheAxisBySpreadOverPi)
{
    // Axis x: the gust ends up spread / pi further from the axis than drawn.
    for (int n = 0; n < 20; ++n)
    {
        Pointer<WindForce> wind(new WindForce);
        wind->axis = Vector3d(1, 0, 0);
        wind->spread = 0.5;
        // The generator's inner state is not read. A drawn number serves as a fresh seed instead,
        // so the test and the force can both start from the same point.
        const int state = EffectRandom::Next();
        EffectRandom::Seed(static_cast<std::uint32_t>(state));
        // The order matters: the first number drawn belongs to z, the second to y and the third to
        // x, each shifted to lie around 0.
        const double r1 = EffectRandom::NextUnit();
        const double r2 = EffectRandom::NextUnit();
        const double r3 = EffectRandom::NextUnit();
        Vector3d drawn(r3 - 0.5, r2 - 0.5, r1 - 0.5);
        drawn.Normalize();
        EffectRandom::Seed(static_cast<std::uint32_t>(state));
        ASSERT_TRUE(wind->Update(1.0));
        const double before = std::acos(drawn.x);
        const double after = std::acos(std::fmax(-1.0, std::fmin(1.0, wind->targetGust.x)));
        // An angle from the axis cannot exceed pi. If the turn of 0.5 / pi, about 0.159, passes
        // the far pole, the angle counts back from there: a sum of 3.2 becomes 2 pi - 3.2 = 3.083.
        const double turned = std::fmin(before + 0.5 / 3.141592653589793, 3.141592653589793 -
                                         (before + 0.5 / 3.141592653589793 - 3.141592653589793));
        EXPECT_NEAR(after, turned, 1e-9) << n;
    }
}

TEST_F(ParticleForceTest, AVerticalScaleOfZeroGivesAHorizontalWind)
{
    for (int n = 0; n < 10; ++n)
    {
        // A new force in each round begins without a gust, so its single update has to draw one.
        Pointer<WindForce> wind(new WindForce);
        wind->axis = Vector3d(0, -1, 0);
        wind->spread = 0.6 * 3.141592653589793;
        wind->verticalScale = 0.0;
        ASSERT_TRUE(wind->Update(1.0 + n));
        EXPECT_EQ(wind->currentWind.y, 0.0);
        const double length = wind->currentWind.Length();
        // The flattened wind is brought back to unit length, unless nothing horizontal is left, in
        // which case it stays zero.
        EXPECT_TRUE(length == 0.0 || std::fabs(length - 1.0) < 1e-12) << length;
    }
}

// The noise picks a strength between the two bounds. With equal bounds its value drops out, and
// the displacement can be computed without knowing the noise.
TEST_F(ParticleForceTest, EqualStrengthBoundsPushWithThatStrengthWhateverTheNoise)
{
    MeshAndSystem s(3);
    const Vector3d places[] = {Vector3d(0, 0, 0), Vector3d(0.7, 2.1, -1.3), Vector3d(10, -4, 3)};
    for (int i = 0; i < 3; ++i)
    {
        Particle& p = s.Place(i, places[i], Vector3d(), 0.0);
        p.mass = 0.5;
        p.friction = 0.25;
    }
    Pointer<WindForce> wind(new WindForce);
    wind->axis = Vector3d(0, -1, 0);
    wind->spread = 0.3;
    wind->strengthMin = wind->strengthMax = 2.0;
    wind->spatialFrequency = 1.3;
    wind->timeFrequency = 0.7;
    wind->verticalScale = 0.2;
    const double dt = 0.25;
    ASSERT_TRUE(wind->Update(1.0));
    ASSERT_TRUE(wind->Update(1.0 + dt));
    ASSERT_TRUE(wind->Apply(s.system));

    // This is a displacement, hence dt twice: once from force to speed and once from speed to
    // distance. It comes to 2 x 0.0625 x 0.25 / 0.5 = 0.0625.
    const double strength = 2.0 * dt * dt * 0.25 / 0.5;
    const double t = (1.0 + dt) * 0.7;
    for (int i = 0; i < 3; ++i)
    {
        const Particle& p = s.system->GetParticles()[i];
        const Vector3d& at = places[i];
        // The phases depend on place and time, so the particles are pushed differently. The time
        // part is 1.25 x 0.7 = 0.875 for all three.
        const double ax = 1.3 * at.x + t, ay = 1.3 * at.y + t, az = 1.3 * at.z + t;
        const Vector3d expected =
            ParticleMath::Add(ParticleMath::Scale(wind->currentWind, strength),
                              ParticleMath::Scale(Vector3d(std::cos(ay), std::cos(az), 0.2 * std::cos(ax)),
                                                  0.5 * strength));
        // The particles started at rest, so speed x direction x dt is due to the wind alone.
        const Vector3d moved = ParticleMath::Scale(p.direction, p.speed * dt);
        EXPECT_NEAR(moved.x, expected.x, 1e-12) << i;
        EXPECT_NEAR(moved.y, expected.y, 1e-12) << i;
        EXPECT_NEAR(moved.z, expected.z, 1e-12) << i;
    }
}

TEST_F(ParticleForceTest, CollisionAndWindBurstForcesLeaveTheParticlesAlone)
{
    MeshAndSystem s(1);
    const Particle& p = s.Place(0, Vector3d(1, 2, 3), Vector3d(0, 1, 0), 4.0);
    Pointer<ParticleForce> forces[] = {new CollisionForce, new WindBurstForce, new ParticleForce};
    for (Pointer<ParticleForce>& force : forces)
    {
        // A real frame time of 0.5 is set first, so an unchanged particle cannot be put down to a
        // clock that never ran.
        Clock(*force, 0.5);
        EXPECT_TRUE(force->Apply(s.system));
    }
    EXPECT_EQ(p.speed, 4.0);
    EXPECT_EQ(p.direction.y, 1.0);
    EXPECT_EQ(p.position.z, 3.0);
}

} // namespace
