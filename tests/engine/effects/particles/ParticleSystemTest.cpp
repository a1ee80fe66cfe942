/*
 * Drives a particle system through Update at chosen times and compares the pool, the mesh arrays
 * and the recorded ground rays with values worked out by hand. The first accepted update only
 * starts the clock, so a test that needs a step calls Update twice, and the step is the difference
 * of the two times. Place puts particles straight into the pool, giving slot, position, direction,
 * speed and, where needed, a lifetime, in which 0 means unlimited. The last test runs emitter,
 * forces and collider together through the scene graph.
 */
#include "engine/effects/particles/ParticleTestSupport.h"
#include "engine/foundation/LineCapture.h"

#include "engine/effects/particles/VectorMath.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/buffers/FloatArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Fm3;
using namespace ParticleTesting;

namespace
{

class ParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallParticleFactories(); }
};

TEST_F(ParticleSystemTest, AttachingToAMeshSizesThePoolWithDeadSlotsAndFullLight)
{
    MeshAndSystem s(7);
    EXPECT_EQ(s.system->GetObject(), s.mesh.Get());
    ASSERT_EQ(s.system->GetParticles().GetQuantity(), 7);
    EXPECT_EQ(CountAlive(*s.system), 0);
    EXPECT_EQ(s.system->GetLiveCount(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.mesh->GetLight()->GetData()[i], 1.0f);

    // A second attachment starts over: every slot dead again.
    s.Place(2, Vector3d(), Vector3d(), 0.0);
    s.system->SetObject(s.mesh);
    EXPECT_EQ(CountAlive(*s.system), 0);
    EXPECT_EQ(s.system->GetLiveCount(), 0);
}

TEST_F(ParticleSystemTest, FirstUpdateOnlyStartsTheClockAndARepeatedTimeChangesNothing)
{
    MeshAndSystem s(4);
    Pointer<PointEmitter> emitter(new PointEmitter);
    emitter->rate = 100.0;
    s.system->AttachEmitter(emitter);
    Pointer<GravityForce> gravity(new GravityForce);
    s.system->AttachForce(gravity);
    s.Place(0, Vector3d(1, 2, 3), Vector3d(1, 0, 0), 5.0, 10.0);
    // Marks in the mesh arrays show whether they were written.
    s.mesh->GetPositions()->GetData()[0] = Vector3f(-7, -7, -7);
    s.mesh->GetSizes()->GetData()[0] = -7.0f;

    ASSERT_TRUE(s.system->Update(5.0));
    // Read again after later updates, so Update has to keep the pool's storage in place.
    const Particle& p = s.system->GetParticles()[0];
    EXPECT_EQ(p.position.x, 1.0);
    EXPECT_EQ(p.age, 0.0);
    EXPECT_EQ(p.speed, 5.0);
    EXPECT_EQ(s.system->GetLiveCount(), 1);
    EXPECT_EQ(CountAlive(*s.system), 1);
    // Emitters and forces are left out of the first call too: their clocks still stand at 0 while
    // the system's goes to 5.
    EXPECT_EQ(emitter->GetLastTime(), 0.0);
    EXPECT_EQ(gravity->GetLastTime(), 0.0);
    EXPECT_EQ(s.mesh->GetPositions()->GetData()[0], Vector3f(-7, -7, -7));
    EXPECT_EQ(s.mesh->GetSizes()->GetData()[0], -7.0f);
    EXPECT_EQ(s.mesh->GetLastTime(), 0.0);
    EXPECT_EQ(s.system->GetLastTime(), 5.0);

    EXPECT_FALSE(s.system->Update(5.0));
    EXPECT_EQ(p.position.x, 1.0);

    // The next time moves, emits and draws.
    ASSERT_TRUE(s.system->Update(5.5));
    EXPECT_DOUBLE_EQ(s.system->GetFrameTime(), 0.5);
    EXPECT_DOUBLE_EQ(s.system->GetInverseFrameTime(), 2.0);
    EXPECT_NE(p.position.x, 1.0);
    // At a rate of 100 the half second asks for far more particles than the three free slots can
    // take, so emission has to stop when the pool is full.
    EXPECT_EQ(s.system->GetLiveCount(), 4);
    EXPECT_EQ(s.mesh->GetActiveQuantity(), 4);
}

TEST_F(ParticleSystemTest, NothingRunsWithoutAMeshOrWhileInactive)
{
    Pointer<TestSystem> lone(new TestSystem);
    EXPECT_FALSE(lone->Update(1.0));
    EXPECT_FALSE(lone->Update(2.0));
    // A refused update must not start the clock, or the first update after attaching a mesh would
    // make a step instead of only starting it.
    EXPECT_EQ(lone->GetLastTime(), 0.0);

    MeshAndSystem s(2);
    s.system->SetActive(false);
    EXPECT_FALSE(s.system->Update(1.0));
    EXPECT_EQ(s.system->GetLastTime(), 0.0);
}

TEST_F(ParticleSystemTest, OnlyLimitedLivesAgeDieAndTouchTheGround)
{
    // Unlimited: never ages, never dies, never asks the ground, falls through it.
    {
        MeshAndSystem s(2);
        FlatGround ground(0.0f);
        s.system->AttachCollider(&ground);
        const Particle& p = s.Place(0, Vector3d(0, 1, 0), Vector3d(0, -1, 0), 2.0, 0.0);
        // Eleven updates make ten steps of 0.5. Each step moves the particle 2.0 * 0.5 = 1 down,
        // so it goes from 1 to -9.
        for (int step = 0; step <= 10; ++step)
            ASSERT_TRUE(s.system->Update(1.0 + 0.5 * step));
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.age, 0.0);
        EXPECT_DOUBLE_EQ(p.position.y, -9.0);
        EXPECT_TRUE(ground.rays.empty());
        EXPECT_EQ(s.system->GetLiveCount(), 1);
    }
    // Two seconds: dies in the update whose age reaches 2.
    {
        MeshAndSystem s(2);
        const Particle& p = s.Place(1, Vector3d(), Vector3d(), 0.0, 2.0);
        s.Place(0, Vector3d(), Vector3d(), 0.0, 0.0);
        ASSERT_TRUE(s.system->Update(1.0));
        ASSERT_TRUE(s.system->Update(2.0));
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(p.age, 1.0);
        EXPECT_EQ(s.system->GetLiveCount(), 2);
        // The clock starts at 1.0, so the age is 1 at time 2.0 and 2 at time 3.0. Reaching the
        // lifetime exactly is enough to die.
        ASSERT_TRUE(s.system->Update(3.0));
        EXPECT_FALSE(p.alive);
        EXPECT_EQ(s.system->GetLiveCount(), 1);
        EXPECT_EQ(s.mesh->GetActiveQuantity(), 1);
    }
}

TEST_F(ParticleSystemTest, AFallOntoLevelGroundIsReflectedAndTurnedByTheFriction)
{
    // d = (0, -1, 0) over dt = 0.5 from height 1; the ground at 0 with a
    // half-size of 0.5 gives the contact height 0.5, above the target 0.
    struct Case
    {
        double friction;
        double expectedDy;
    };
    for (const Case c : {Case{0.0, 0.5}, Case{0.5, 0.375}})
    {
        MeshAndSystem s(1);
        FlatGround ground(0.0f);
        s.system->AttachCollider(&ground);
        Particle& p = s.Place(0, Vector3d(3, 1, 4), Vector3d(0, -1, 0), 2.0, 100.0);
        p.friction = c.friction;
        p.restitution = 0.5;
        ASSERT_TRUE(s.system->Update(1.0));
        ASSERT_TRUE(s.system->Update(1.5));
        // The reflected movement is added to the starting height 1, not to the contact height 0.5:
        // 1 + 0.5 = 1.5 without friction and 1 + 0.375 = 1.375 with it.
        EXPECT_DOUBLE_EQ(p.position.y, 1.0 + c.expectedDy) << c.friction;
        EXPECT_DOUBLE_EQ(p.position.x, 3.0);
        // The speed is the new movement over the step of 0.5, so 1.0 and 0.75 replace the 2.0 it
        // fell with.
        EXPECT_DOUBLE_EQ(p.speed, c.expectedDy / 0.5);
        EXPECT_NEAR(p.direction.y, 1.0, 1e-15);
        EXPECT_DOUBLE_EQ(p.previousPosition.y, 1.0);
        ASSERT_EQ(ground.rays.size(), 1u);
        const FlatGround::Ray& ray = ground.rays[0];
        // The ray points straight down through the particle's x and z from a fixed height, not
        // from the particle. With its length of 20000 it covers heights from 10000 to -10000.
        EXPECT_EQ(ray.origin, Vector3f(3, 10000, 4));
        EXPECT_EQ(ray.direction, Vector3f(0, -1, 0));
        EXPECT_EQ(ray.maxDistance, 20000.0f);
        EXPECT_EQ(ray.flags, -1);
        EXPECT_EQ(ray.presetParameter, 1.1f);
        EXPECT_EQ(ray.presetSurface, 0);
    }
}

TEST_F(ParticleSystemTest, AParticleEndingBelowTheContactIsLiftedWithItsVelocityKept)
{
    // Restitution 0 and friction 0 take the motion into the ground away:
    // d = (1, -1, 0) becomes (1, 0, 0), which leaves the particle at 0.2,
    // below the contact height 0.5.
    MeshAndSystem s(1);
    FlatGround ground(0.0f);
    s.system->AttachCollider(&ground);
    Particle& p = s.Place(0, Vector3d(0, 0.2, 0), Vector3d(std::sqrt(0.5), -std::sqrt(0.5), 0), 2.0 * std::sqrt(2.0),
                          100.0);
    p.restitution = 0.0;
    p.friction = 0.0;
    ASSERT_TRUE(s.system->Update(1.0));
    ASSERT_TRUE(s.system->Update(1.5));
    EXPECT_DOUBLE_EQ(p.position.y, 0.5);
    EXPECT_NEAR(p.position.x, 1.0, 1e-12);
    // The lift from 0.2 to 0.5 changes the position only. If it counted as movement, the speed
    // would be sqrt(1 + 0.09) / 0.5, about 2.09, and not 2.
    EXPECT_NEAR(p.speed, 2.0, 1e-12);
    EXPECT_NEAR(p.direction.x, 1.0, 1e-12);
    EXPECT_EQ(p.direction.y, 0.0);
}

TEST_F(ParticleSystemTest, RisingParticlesCastNoRayAndMissesLeaveTheParticleAlone)
{
    MeshAndSystem s(2);
    FlatGround missing(0.0f, false);
    FlatGround ground(0.0f);
    s.system->AttachCollider(&missing);
    s.system->AttachCollider(&ground);
    // Rising, below the ground: no ray, no lift.
    const Particle& rising = s.Place(0, Vector3d(0, -5, 0), Vector3d(0, 1, 0), 2.0, 100.0);
    // Falling far above the ground: both colliders asked, the miss first,
    // and nothing changes the fall.
    const Particle& falling = s.Place(1, Vector3d(0, 50, 0), Vector3d(0, -1, 0), 2.0, 100.0);
    ASSERT_TRUE(s.system->Update(1.0));
    ASSERT_TRUE(s.system->Update(1.5));
    EXPECT_DOUBLE_EQ(rising.position.y, -4.0);
    EXPECT_DOUBLE_EQ(falling.position.y, 49.0);
    EXPECT_DOUBLE_EQ(falling.speed, 2.0);
    // The single ray in each collider comes from the falling particle. A miss on the first
    // collider must not end the search, or the second would have recorded none.
    EXPECT_EQ(missing.rays.size(), 1u);
    EXPECT_EQ(ground.rays.size(), 1u);
}

TEST_F(ParticleSystemTest, ANonFinitePositionIsLoggedAndLeftInPlace)
{
    MeshAndSystem s(1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Particle& p = s.Place(0, Vector3d(nan, 1e30, -3.7), Vector3d(0, -1, 0), 2.0, 100.0);
    ASSERT_TRUE(s.system->Update(1.0));
    LineCapture log;
    ASSERT_TRUE(s.system->Update(1.5));
    // The message prints whole numbers: -3.7 is cut to -3, while NaN and 1e30, which fit no
    // built-in integer, show as 0. Such values have to be caught before the conversion, which C++
    // leaves undefined for them.
    EXPECT_TRUE(log.Contains("NaN (0,0,-3)"));
    EXPECT_TRUE(p.alive);
    EXPECT_EQ(p.position.y, 1e30);
    EXPECT_EQ(p.position.z, -3.7);
    EXPECT_EQ(p.speed, 2.0);
}

TEST_F(ParticleSystemTest, RenderArraysHoldTheLiveParticlesInPoolOrder)
{
    MeshAndSystem s(4);
    // Moving the mesh away from the origin shows that the render positions are the pool's own,
    // without the mesh's translation, while the bound's centre follows it.
    s.mesh->world.SetTranslate(Vector3f(5, 6, 7));
    Particle& a = s.Place(1, Vector3d(1, 2, 3), Vector3d(1, 0, 0), 2.0, 4.0);
    a.startSize = 1.0;
    a.endSize = 3.0;
    a.startAlpha = 1.0;
    a.endAlpha = 0.0;
    a.frame = 2;
    a.frameMode = -1;
    // A lifetime of 0 gives no life fraction to blend with, so this particle has to keep its start
    // size and start alpha.
    Particle& b = s.Place(3, Vector3d(-1, 0, 0), Vector3d(), 0.0, 0.0);
    b.startSize = 0.25;
    b.startAlpha = 0.5;
    ASSERT_TRUE(s.system->Update(1.0));
    ASSERT_TRUE(s.system->Update(2.0));

    EXPECT_EQ(s.mesh->GetActiveQuantity(), 2);
    // Each particle takes 6 indices and 4 vertices, so two give 12 and 8. The quantities follow
    // the live particles, not the pool of 4.
    EXPECT_EQ(s.mesh->GetIndices()->GetQuantity(), 12);
    EXPECT_EQ(s.mesh->GetVertices()->GetQuantity(), 8);
    EXPECT_EQ(s.mesh->GetLastTime(), 2.0);
    EXPECT_EQ(s.mesh->GetModelBound()->GetCenter(), Vector3f(5, 6, 7));
    const Vector3f* positions = s.mesh->GetPositions()->GetData();
    const Vector3f* motion = s.mesh->GetMotion()->GetData();
    EXPECT_EQ(positions[0], Vector3f(3, 2, 3));
    EXPECT_EQ(motion[0], Vector3f(2, 0, 0));
    EXPECT_EQ(positions[1], Vector3f(-1, 0, 0));
    EXPECT_EQ(motion[1], Vector3f(0, 0, 0));
    // Life fraction 1 / 4.
    EXPECT_FLOAT_EQ(s.mesh->GetSizes()->GetData()[0], 1.5f);
    // Age 1 of 4 moves both values a quarter of the way: size 1 + 2 * 0.25 = 1.5 and alpha 1 -
    // 0.25 = 0.75.
    EXPECT_FLOAT_EQ(s.mesh->GetAlpha()->GetData()[0], 0.75f);
    EXPECT_EQ(s.mesh->GetFrames()->GetData()[0], 2);
    EXPECT_FLOAT_EQ(s.mesh->GetSizes()->GetData()[1], 0.25f);
    EXPECT_FLOAT_EQ(s.mesh->GetAlpha()->GetData()[1], 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.mesh->GetLight()->GetData()[i], 1.0f);
}

TEST_F(ParticleSystemTest, LightComesFromTheMapScaledToOne)
{
    struct Case
    {
        std::int32_t value;
        double x;
        float light;
    };
    // The third case expects -1 times the scale although the map holds 128, so a lookup that
    // yields -1 is scaled like the others and not raised to 0.
    const Case cases[] = {{255, 5.0, 255.0f * 0.0039f}, {0, 5.0, 0.0f}, {128, 20.0, -0.0039f}};
    for (const Case& c : cases)
    {
        MeshAndSystem s(1);
        SquareLightMap map(c.value);
        s.system->SetDistributionMap(&map);
        s.Place(0, Vector3d(c.x, 0, 5), Vector3d(), 0.0);
        ASSERT_TRUE(s.system->Update(1.0));
        ASSERT_TRUE(s.system->Update(2.0));
        EXPECT_EQ(s.mesh->GetLight()->GetData()[0], c.light) << c.value << " at " << c.x;
        EXPECT_FALSE(map.lastBilinear);
    }
    EXPECT_NEAR(255.0f * 0.0039f, 0.9945f, 1e-6f);
}

TEST_F(ParticleSystemTest, FramesFollowTheFrameMode)
{
    struct Case
    {
        const char* name;
        // Frames along one side: 2 gives 4 frames and 3 gives 9, while 5 is refused and treated as
        // a single frame.
        int grid;
        int mode;
        double lifetime;
        double time;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"cycling at 12.34 s through 4 frames", 2, 0, 0.0, 12.34, 3},
        {"spread, half its life, 9 frames", 3, 1, 2.0, 12.5, 4},
        {"fixed", 3, -1, 0.0, 12.5, 5},
        {"unknown mode leaves the entry", 3, 7, 0.0, 12.5, -9},
        {"an invalid grid cycles through its one frame", 5, 0, 0.0, 12.34, 0},
    };
    for (const Case& c : cases)
    {
        MeshAndSystem s(1, c.grid);
        s.mesh->GetFrames()->GetData()[0] = -9;
        Particle& p = s.Place(0, Vector3d(), Vector3d(), 0.0, c.lifetime);
        p.frameMode = c.mode;
        p.frame = 5;
        // With the step from 12.0 to 12.5 the age becomes 1.0, half of the lifetime of 2. The
        // spread mode then gives 0.5 * 9 = 4.5, cut to frame 4.
        p.age = 0.5;
        ASSERT_TRUE(s.system->Update(12.0));
        ASSERT_TRUE(s.system->Update(c.time));
        EXPECT_EQ(s.mesh->GetFrames()->GetData()[0], c.expected) << c.name;
    }
}

TEST_F(ParticleSystemTest, DetachedSlotsAreReusedAndTheListsKeepTheirLength)
{
    MeshAndSystem s(1);
    Pointer<ParticleEmitter> e1(new PointEmitter), e2(new PointEmitter), e3(new CubeEmitter);
    s.system->AttachEmitter(e1);
    s.system->AttachEmitter(e2);
    s.system->AttachEmitter(e3);
    EXPECT_EQ(e2->GetSystem(), s.system.Get());
    EXPECT_EQ(e2->GetReferences(), 2);

    s.system->DetachEmitter(e2);
    // The slot is emptied, not removed, so the emitters after it keep their index.
    EXPECT_EQ(s.system->GetEmitterSlotCount(), 3);
    EXPECT_EQ(s.system->GetEmitter(1), nullptr);
    EXPECT_EQ(e2->GetReferences(), 1);
    EXPECT_EQ(e2->GetSystem(), nullptr);

    Pointer<ParticleEmitter> e4(new LineEmitter);
    s.system->AttachEmitter(e4);
    EXPECT_EQ(s.system->GetEmitterSlotCount(), 3);
    EXPECT_EQ(s.system->GetEmitter(1), e4.Get());
    EXPECT_EQ(e4->GetSystem(), s.system.Get());

    Pointer<ParticleForce> f1(new GravityForce), f2(new DragForce);
    s.system->AttachForce(f1);
    s.system->AttachForce(f2);
    s.system->AttachForce(f1); // twice: both slots go with one detach
    s.system->DetachForce(f1);
    EXPECT_EQ(s.system->GetForceSlotCount(), 3);
    EXPECT_EQ(s.system->GetForce(0), nullptr);
    EXPECT_EQ(s.system->GetForce(1), f2.Get());
    EXPECT_EQ(s.system->GetForce(2), nullptr);
    // Each of the two slots held a reference, so both have to be released for the count to return
    // to the test's own 1.
    EXPECT_EQ(f1->GetReferences(), 1);
    Pointer<ParticleForce> f3(new WindForce);
    s.system->AttachForce(f3);
    EXPECT_EQ(s.system->GetForce(0), f3.Get());
}

TEST_F(ParticleSystemTest, APlainEmitterCountsNoParticles)
{
    MeshAndSystem s(3);
    Pointer<ParticleEmitter> plain(new ParticleEmitter);
    s.system->AttachEmitter(plain);
    for (int step = 0; step < 4; ++step)
        ASSERT_TRUE(s.system->Update(1.0 + step));
    EXPECT_EQ(s.system->GetLiveCount(), 0);
    // The base class still gets its updates, as its clock shows, but creates nothing.
    EXPECT_EQ(plain->GetLastTime(), 4.0);
}

TEST_F(ParticleSystemTest, EmittersOutliveTheirSystemUnbound)
{
    Pointer<PointEmitter> emitter(new PointEmitter);
    emitter->rate = 10.0;
    {
        MeshAndSystem s(2);
        s.system->AttachEmitter(emitter);
    }
    // The test's own pointer keeps the emitter alive after the system is gone. The back pointer
    // has to be cleared by then, or Emit could follow it into freed memory; unbound, it emits 0 in
    // spite of its rate.
    EXPECT_EQ(emitter->GetSystem(), nullptr);
    EXPECT_EQ(emitter->Emit(1.0), 0);
}

} // namespace

namespace
{

TEST_F(ParticleSystemTest, SnowFallsThroughTheSceneUpdateAndSettlesOnTheGround)
{
    // The race's set-up in small: a box of snow filled at once by a cube
    // emitter that is then dropped, gravity, wind and drag, level ground.
    EffectRandom::Seed(2026);
    Pointer<Node> root(new Node);
    MeshAndSystem s(300);
    root->AttachChild(s.mesh);
    FlatGround ground(-2.0f);
    s.system->AttachCollider(&ground);
    Pointer<GravityForce> gravity(new GravityForce);
    gravity->strength = 20.0;
    Pointer<WindForce> wind(new WindForce);
    wind->axis = Vector3d(0, -1, 0);
    wind->spread = 0.6 * 3.141592653589793;
    wind->strengthMin = 0.1;
    wind->strengthMax = 3.5;
    wind->verticalScale = 0.2;
    Pointer<DragForce> drag(new DragForce);
    drag->coefficient = 0.8;
    for (ParticleForce* force : {static_cast<ParticleForce*>(gravity), static_cast<ParticleForce*>(wind),
                                 static_cast<ParticleForce*>(drag)})
        s.system->AttachForce(force);
    Pointer<CubeEmitter> cube(new CubeEmitter);
    cube->rate = 300.0;
    // 300 per second for one second is exactly the pool's size. After that the emitter is spent
    // and gets detached, which leaves slot 0 empty.
    cube->SetRemainingTime(1.0);
    cube->removeWhenExpired = true;
    cube->extents = Vector3d(20, 4, 20);
    cube->center = Vector3d(0, 5, 0);
    // Has to be above zero, because an unlimited particle ignores the ground, and far longer than
    // the simulated time, so that none dies.
    cube->lifetimeMin = cube->lifetimeMax = 1000.0;
    cube->massMin = cube->massMax = 0.1;
    cube->startSize = cube->endSize = 0.1;
    s.system->AttachEmitter(cube);

    double time = 10.0;
    // The first of the 240 frames only starts the clock, so 239 steps of a sixtieth run, just
    // under four seconds.
    for (int frame = 0; frame < 240; ++frame, time += 1.0 / 60.0)
        root->UpdateTransformsAndBounds(time, true);

    EXPECT_EQ(s.system->GetEmitter(0), nullptr);
    EXPECT_EQ(s.system->GetLiveCount(), 300);
    EXPECT_EQ(s.mesh->GetActiveQuantity(), 300);
    const Vector3f* positions = s.mesh->GetPositions()->GetData();
    int resting = 0;
    for (int i = 0; i < 300; ++i)
    {
        const Particle& p = s.system->GetParticles()[i];
        ASSERT_TRUE(p.alive);
        ASSERT_TRUE(ParticleMath::IsFinite(p.position)) << i;
        // Never below the contact height: ground plus half the size.
        ASSERT_GE(p.position.y, -2.0 + 0.05 - 1e-6) << i;
        // One index serves both arrays only because all 300 slots are alive; a dead slot would
        // shift the later render entries down.
        EXPECT_EQ(positions[i].y, static_cast<float>(p.position.y)) << i;
        // The contact height is -2 + 0.05 = -1.95, so this counts the particles less than 0.05
        // above it.
        resting += p.position.y < -1.9 ? 1 : 0;
    }
    // Four seconds at a pull of 20: the snow has come down.
    EXPECT_GT(resting, 250);
}

} // namespace
