/*
 * Drives particle emitters, either directly through Emit or through a system's Update, and checks
 * how many dead slots come alive and with what values. The counts follow from rate times elapsed
 * time, with small pools where running out of slots matters. An emitter has its own clock that
 * begins at 0, so a first Emit(1.0) covers a whole second. The fixture seeds the shared effect
 * generator before each test, which keeps random positions and directions repeatable.
 */
#include "engine/effects/particles/ParticleTestSupport.h"

#include "engine/effects/particles/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;
using namespace ParticleTesting;

namespace
{

class ParticleEmitterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallParticleFactories();
        EffectRandom::Seed(47);
    }
};

// At 30 per second a step of 0.02 s is worth 0.6 particles. The point emitter adds its carry
// first: 0.6, then 1.2 gives one and leaves 0.2, then 0.8, then 1.4 gives one and leaves 0.4. The
// cube emitter starts from zero in each call, so 0.6 is cut to 0 every time and it never creates
// anything at this step.
TEST_F(ParticleEmitterTest, PointEmittersCarryTheFractionAndCubeEmittersLoseIt)
{
    // Each emitter gets a system of its own so that the live counts at the end can be told apart.
    MeshAndSystem s(10);
    Pointer<PointEmitter> point(new PointEmitter);
    point->rate = 30.0;
    s.system->AttachEmitter(point);
    Pointer<CubeEmitter> cube(new CubeEmitter);
    cube->rate = 30.0;
    MeshAndSystem other(10);
    other.system->AttachEmitter(cube);

    struct Expected
    {
        int created;
        double carry;
    };
    const Expected expected[] = {{0, 0.6}, {1, 0.2}, {0, 0.8}, {1, 0.4}};
    double time = 0.0;
    for (const Expected& e : expected)
    {
        time += 0.02;
        EXPECT_EQ(point->Emit(time), e.created) << time;
        EXPECT_NEAR(point->GetCarry(), e.carry, 1e-9) << time;
        EXPECT_EQ(cube->Emit(time), 0) << time;
    }
    EXPECT_EQ(CountAlive(*s.system), 2);
    EXPECT_EQ(CountAlive(*other.system), 0);
    // A repeated or earlier time emits nothing and keeps the clock.
    EXPECT_EQ(point->Emit(time), 0);
    // Going back in time must not move the clock back either, or the next forward step would emit
    // for the same span twice.
    EXPECT_EQ(point->Emit(time - 1.0), 0);
    EXPECT_EQ(point->GetLastTime(), time);
}

TEST_F(ParticleEmitterTest, ALimitedCubeEmitterFillsThePoolOnceAndIsDroppedWhenAsked)
{
    for (const bool remove : {true, false})
    {
        // Rate 1000 for a limit of 1 s is exactly the size of the pool, so one update can fill it
        // completely.
        MeshAndSystem s(1000);
        Pointer<CubeEmitter> cube(new CubeEmitter);
        cube->rate = 1000.0;
        cube->SetRemainingTime(1.0);
        cube->removeWhenExpired = remove;
        cube->center = Vector3d(10, 20, 30);
        cube->extents = Vector3d(60, 40, 2);
        s.system->AttachEmitter(cube);
        ASSERT_TRUE(s.system->Update(1.0)); // starts the clock only
        // The system's first update does not reach the emitter. Its clock still reads 0, so the
        // update at 1.5 hands it 1.5 s, more than the 1 s it has left.
        EXPECT_EQ(cube->GetLastTime(), 0.0);
        ASSERT_TRUE(s.system->Update(1.5));
        EXPECT_EQ(cube->GetRemainingTime(), 0.0);
        EXPECT_EQ(s.system->GetLiveCount(), 1000);
        EXPECT_EQ(CountAlive(*s.system), 1000);
        // The local pointer keeps the emitter alive after the system has dropped it, so it can
        // still be read here.
        EXPECT_EQ(s.system->GetEmitter(0), remove ? nullptr : cube.Get()) << remove;
        for (int i = 0; i < 1000; ++i)
        {
            const Particle& p = s.system->GetParticles()[i];
            // The extents are full edge lengths around the centre: 60 along x allows 30 to either
            // side of 10.
            ASSERT_LE(std::fabs(p.position.x - 10.0), 30.0);
            ASSERT_LE(std::fabs(p.position.y - 20.0), 20.0);
            ASSERT_LE(std::fabs(p.position.z - 30.0), 1.0);
        }

        // Kept, it has no time left to emit in: dead slots stay dead.
        s.system->GetParticles()[5].alive = false;
        ASSERT_TRUE(s.system->Update(5.0));
        EXPECT_EQ(CountAlive(*s.system), 999) << remove;
        if (!remove)
        {
            // A new limit starts it again.
            cube->SetRemainingTime(1.0);
            ASSERT_TRUE(s.system->Update(6.0));
            EXPECT_EQ(CountAlive(*s.system), 1000);
        }
    }
}

// When the segment has moved between two calls, the new particles are spread over the way from the
// previous ends to the current ones, in slot order. The previous ends move on only when a call
// creates something.
TEST_F(ParticleEmitterTest, ALineEmitterSpreadsItsParticlesOverTheWayOfTheSegment)
{
    MeshAndSystem s(4);
    Pointer<LineEmitter> line(new LineEmitter);
    line->rate = 1.0;
    line->endA = Vector3d(0, 0, 0);
    line->endB = Vector3d(1, 0, 0);
    line->direction = Vector3d(0, 3, 0); // used as it is
    s.system->AttachEmitter(line);
    ASSERT_EQ(line->Emit(1.0), 1);
    // Freeing slot 0 puts the two particles of the next call into slots 0 and 1, where the checks
    // look for them.
    s.system->GetParticles()[0].alive = false;

    line->endA = Vector3d(10, 0, 0);
    line->endB = Vector3d(11, 0, 0);
    // Two seconds at rate 1 give two particles. The first is placed at 0/2 of the way, on the old
    // segment from 0 to 1, the second at 1/2 of it, on a segment from 5 to 6.
    ASSERT_EQ(line->Emit(3.0), 2);
    const Particle& first = s.system->GetParticles()[0];
    const Particle& second = s.system->GetParticles()[1];
    EXPECT_GE(first.position.x, 0.0);
    EXPECT_LE(first.position.x, 1.0);
    EXPECT_GE(second.position.x, 5.0);
    EXPECT_LE(second.position.x, 6.0);
    EXPECT_EQ(first.position.y, 0.0);
    EXPECT_EQ(second.position.z, 0.0);
    EXPECT_EQ(second.direction.y, 3.0);
    EXPECT_EQ(line->previousA.x, 10.0);

    // A call that creates nothing keeps the previous ends.
    line->endA = Vector3d(20, 0, 0);
    // Half a second at rate 1 is worth 0.5 particles, so none is created.
    EXPECT_EQ(line->Emit(3.5), 0);
    EXPECT_EQ(line->previousA.x, 10.0);
}

TEST_F(ParticleEmitterTest, OnlyDeadSlotsAreFilledAndAFullPoolEndsTheCall)
{
    MeshAndSystem s(5);
    // Slots 0 and 3 are taken and marked by the coordinate -1, so an emitter that overwrote a live
    // particle would be noticed.
    s.Place(0, Vector3d(-1, -1, -1), Vector3d(), 0.0);
    s.Place(3, Vector3d(-1, -1, -1), Vector3d(), 0.0);
    Pointer<PointEmitter> point(new PointEmitter);
    point->rate = 5.0;
    point->position = Vector3d(7, 8, 9);
    Pointer<Object> tag(new Object);
    point->attachment = tag;
    s.system->AttachEmitter(point);
    // Five particles are due, but only slots 1, 2 and 4 are free. The two that find no slot are
    // given up, not saved for later.
    EXPECT_EQ(point->Emit(1.0), 3);
    EXPECT_EQ(CountAlive(*s.system), 5);
    EXPECT_EQ(s.system->GetParticles()[0].position.x, -1.0);
    EXPECT_EQ(s.system->GetParticles()[3].position.x, -1.0);
    for (const int i : {1, 2, 4})
    {
        EXPECT_EQ(s.system->GetParticles()[i].position.x, 7.0);
        EXPECT_EQ(s.system->GetParticles()[i].attachment.Get(), tag.Get());
    }
    EXPECT_EQ(s.system->GetParticles()[0].attachment.Get(), nullptr);
    // Nothing left: nothing created, nothing carried over.
    EXPECT_EQ(point->Emit(2.0), 0);
    EXPECT_EQ(point->GetCarry(), 0.0);
}

TEST_F(ParticleEmitterTest, AnEndlessRateFillsThePoolAndARateThatIsNoNumberNothing)
{
    struct Case
    {
        double rate;
        int created;
    };
    // 1e300 particles are far more than an int can hold, so the count has to be bounded by the two
    // slots. NaN fails ordinary comparisons and needs an outcome of its own, here the same as for
    // a negative rate: nothing.
    for (const Case c : {Case{1e300, 2}, Case{std::nan(""), 0}, Case{-5.0, 0}})
    {
        for (const bool cube : {false, true})
        {
            MeshAndSystem s(2);
            // The casts give both branches of the conditional one common type.
            Pointer<ParticleEmitter> emitter(cube ? static_cast<ParticleEmitter*>(new CubeEmitter)
                                                  : static_cast<ParticleEmitter*>(new PointEmitter));
            emitter->rate = c.rate;
            s.system->AttachEmitter(emitter);
            EXPECT_EQ(emitter->Emit(1.0), c.created) << c.rate << (cube ? " cube" : " point");
            EXPECT_EQ(emitter->GetCarry(), 0.0);
            EXPECT_EQ(CountAlive(*s.system), c.created);
        }
    }
}

TEST_F(ParticleEmitterTest, NewParticlesTakeTheTemplate)
{
    MeshAndSystem s(2);
    Pointer<PointEmitter> source(new PointEmitter);
    // Equal bounds leave the random draw no room, so these values can be compared exactly. The
    // lifetime keeps a real range and is checked only against its bounds.
    source->speedMin = source->speedMax = 4.0;
    source->massMin = source->massMax = 0.1;
    source->lifetimeMin = 2.0;
    source->lifetimeMax = 3.0;
    source->restitutionMin = source->restitutionMax = 0.25;
    source->frictionMin = source->frictionMax = 0.75;
    source->startAlpha = 0.7;
    source->endAlpha = 0.8;
    source->startSize = 0.1;
    source->endSize = 0.2;
    source->frame = -3;
    source->frameMode = 1;

    Pointer<PointEmitter> point(new PointEmitter);
    point->CopyTemplate(*source);
    point->rate = 1.0;
    s.system->AttachEmitter(point);
    // A stale age in the dead slot shows that emitting resets it to 0.
    s.system->GetParticles()[0].age = 9.0;
    ASSERT_EQ(point->Emit(1.0), 1);
    const Particle& p = s.system->GetParticles()[0];
    EXPECT_EQ(p.speed, 4.0);
    EXPECT_EQ(p.mass, 0.1);
    EXPECT_GE(p.lifetime, 2.0);
    EXPECT_LE(p.lifetime, 3.0);
    EXPECT_EQ(p.age, 0.0);
    EXPECT_EQ(p.restitution, 0.25);
    EXPECT_EQ(p.friction, 0.75);
    EXPECT_EQ(p.startAlpha, 0.7);
    EXPECT_EQ(p.endAlpha, 0.8);
    EXPECT_EQ(p.startSize, 0.1);
    EXPECT_EQ(p.endSize, 0.2);
    EXPECT_EQ(p.frame, 0); // a negative frame gives 0
    EXPECT_EQ(p.frameMode, 1);
    EXPECT_EQ(p.direction.x, 1.0); // cone angle 0: the direction as stored
}

// The axis is passed by reference and may be changed: a cone angle of 0 leaves it alone, while a
// positive angle normalises it in place.
TEST_F(ParticleEmitterTest, RandomDirectionsStayInTheirCone)
{
    // Angle 0: the stored axis, not of unit length, comes back untouched.
    Vector3d axis(0, 2, 0);
    const Vector3d same = ParticleEmitter::RandomDirectionInCone(axis, 0.0);
    EXPECT_EQ(same.y, 2.0);
    EXPECT_EQ(axis.y, 2.0);

    const double angles[] = {0.1, 0.5, 1.5, 3.14159};
    for (const double angle : angles)
    {
        double widest = 0.0;
        for (int n = 0; n < 200; ++n)
        {
            Vector3d stored(0, 0, 5);
            const Vector3d d = ParticleEmitter::RandomDirectionInCone(stored, angle);
            EXPECT_NEAR(stored.z, 1.0, 1e-15); // normalised in place
            EXPECT_NEAR(d.Length(), 1.0, 1e-12);
            // Rounding can lift the dot product of two unit vectors slightly above 1, where acos
            // would give NaN.
            const double off = std::acos(std::fmin(1.0, ParticleMath::Dot(d, stored)));
            ASSERT_LE(off, angle + 1e-9) << angle;
            widest = std::fmax(widest, off);
        }
        // The cone is used, not only its axis.
        EXPECT_GT(widest, angle * 0.5) << angle;
    }
}

// Reseeding with the same number must repeat the sequence, since other tests rely on it to foresee
// draws.
TEST_F(ParticleEmitterTest, DrawsComeFromTheSeededEffectGenerator)
{
    EffectRandom::Seed(3);
    int first[4];
    for (int& value : first)
        value = EffectRandom::Next();
    EffectRandom::Seed(3);
    for (const int value : first)
        EXPECT_EQ(EffectRandom::Next(), value);

    int lowest = EffectRandom::Maximum;
    int highest = 0;
    // With 32768 possible values, 200000 draws hit each about six times on average, enough to meet
    // both ends. The seed is fixed, so the outcome is the same on every run.
    for (int n = 0; n < 200000; ++n)
    {
        const int value = EffectRandom::Next();
        lowest = value < lowest ? value : lowest;
        highest = value > highest ? value : highest;
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
    EXPECT_EQ(EffectRandom::Ranged(2.0, 2.0), 2.0);
}

} // namespace
