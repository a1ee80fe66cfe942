/*
 * These tests check how PhysicsWorld answers contacts: normal impulse, friction, waking of
 * sleepers and penetration correction. Some scenes run whole steps over flat ground and read the
 * body afterwards, while others build one contact by hand and call SolveContacts or
 * CorrectPenetration directly, so that a single rule shows. For SolveContacts the hand-built
 * contact is first recorded, then prepared inside the world's array, and only then solved. A box
 * without a listener gets no normal impulse, so scenes that need one attach an ApplyingListener
 * and read the impulses from its delivered list.
 */
#include "game/physics/ContactTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;
using namespace ContactTesting;

namespace
{

// A terrain contact of the body straight below its centre.
Contact GroundContact(RigidBody* body, float depth)
{
    // The point lies 0.25 below the centre, the half height of the 0.5 x 0.25 x 0.5 box used with
    // it. The arm is parallel to the normal, so the normal impulse has no turning effect and meets
    // the plain body mass. Friction and static threshold are left for the caller to set.
    Contact contact;
    contact.bodyA = body;
    contact.hit = depth > 0.0f;
    contact.normal = Vector3f(0.0f, 1.0f, 0.0f);
    contact.point = body->position + Vector3f(0.0f, -0.25f, 0.0f);
    contact.depth = depth;
    return contact;
}

// The flag alone is not enough: a body also has to be gone from all four groups to count as
// asleep, so one that is flagged but still listed in a group gives false.
bool Sleeps(const PhysicsWorld& world, const RigidBody* body)
{
    for (int g = 0; g < 4; ++g)
    {
        const Array<RigidBody*>& group = world.GetGroup(g);
        for (int i = 0; i < group.GetQuantity(); ++i)
        {
            if (group[i] == body)
                return false;
        }
    }
    return body->sleeping;
}

} // namespace

TEST(ContactSolver, ABoxDroppedOnTheGroundComesToRestAndSleepsWhenItsListenerAppliesTheNormalImpulse)
{
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(0.0f);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.5f, 0.5f);
    ApplyingListener listener;
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    world.GetTerrains().Append(terrain.get());
    // With a half height of 0.5 the bottom face starts 0.35 above the ground, and the rest height
    // expected below is 0.5.
    RigidBody* box = MakeBody(*shape, 10.0f, Vector3f(0.0f, 0.85f, 0.0f), 1);
    box->friction = 0.6f;
    box->restitution = 0.2f;
    box->staticThreshold = 0.1f;
    box->AddContactListener(&listener);
    world.AddBody(box);

    int steps = 0;
    // The cap turns a box that never settles into a failed expectation instead of an endless loop.
    while (!box->sleeping && steps < 1000)
    {
        world.Step(false);
        ++steps;
    }
    EXPECT_TRUE(Sleeps(world, box)) << "after " << steps << " steps";
    EXPECT_NEAR(box->position.y, 0.5f, 0.01f);
    // Exact zero, not merely small: a box that has gone to sleep must keep no leftover momentum.
    EXPECT_EQ(box->momentum, Vector3f::ZERO);
    EXPECT_FALSE(listener.delivered.empty());
    EXPECT_EQ(listener.delivered.size(), listener.notified.size());
}

TEST(ContactSolver, WithoutAListenerTheBoxGetsNoNormalImpulseAndSinks)
{
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(0.0f);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    world.GetTerrains().Append(terrain.get());
    RigidBody* box = MakeBody(*shape, 10.0f, Vector3f(0.0f, 0.6f, 0.0f), 1);
    box->friction = 0.6f;
    box->restitution = 0.2f;
    box->staticThreshold = 0.1f;
    world.AddBody(box);

    float lowest = box->position.y;
    // 200 steps hold 50 corrections of at most 0.008, so they can lift the box by 0.4 at the very
    // most, which gravity must outrun.
    for (int i = 0; i < 200; ++i)
    {
        world.Step(false);
        lowest = std::fmin(lowest, box->position.y);
    }
    // Only the correction (0.008 every fourth step) holds it back.
    EXPECT_LT(box->position.y, 0.25f - 0.5f);
    EXPECT_LT(box->momentum.y, 0.0f);
    EXPECT_FALSE(box->sleeping);
    // The sinking must not come from missing contacts: they are still found at the end, yet stop
    // nothing.
    EXPECT_GT(world.GetContacts().GetQuantity(), 0);
}

TEST(ContactSolver, FrictionOfBothPassesAndTheStaticThresholdOfTheLastOnes)
{
    const struct
    {
        const char* name;
        int pass;
        float friction;
        float staticThreshold;
        float slide;     // x speed of the body
        float fall;      // y speed of the body
        bool impulse;    // the normal impulse is delivered
        float slideLeft; // tangential speed at the contact point afterwards
    } cases[] = {
        {"pass 1, sliding faster than the threshold", 1, 0.0f, 0.5f, 2.0f, -1.0f, true, 2.0f},
        {"pass 1, sliding at most the threshold", 1, 0.0f, 0.5f, 0.4f, -1.0f, true, 0.0f},
        {"pass 1 with friction but no threshold", 1, 0.5f, 0.0f, 0.4f, -1.0f, true, 0.4f},
        {"pass 0 takes the friction's share", 0, 0.5f, 0.5f, 2.0f, -1.0f, true, 1.0f},
        {"pass 0 ignores the threshold", 0, 0.0f, 0.5f, 0.4f, -1.0f, true, 0.4f},
        {"separating: nothing at all", 1, 0.5f, 0.5f, 0.4f, 1.0f, false, 0.4f},
    };
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    for (const auto& c : cases)
    {
        ApplyingListener listener;
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* body = MakeBody(*shape, 2.0f, Vector3f(0.0f, 0.25f, 0.0f), 1);
        body->AddContactListener(&listener);
        // The mass is 2, so momentum is twice the wanted speed; the first row gives (4, -2, 0).
        body->momentum = Vector3f(2.0f * c.slide, 2.0f * c.fall, 0.0f);
        world.AddBody(body);
        Contact contact = GroundContact(body, 0.01f);
        contact.friction = c.friction;
        contact.staticThreshold = c.staticThreshold;
        world.RecordContact(contact);
        // Prepare has to run on the stored contact, because the solver works on the world's array
        // and not on the local variable. The arm r1 read further down comes from that same entry.
        world.GetContacts()[0].Prepare();

        world.SolveContacts(c.pass);
        ASSERT_EQ(listener.delivered.size(), c.impulse ? 1u : 0u) << c.name;
        // Measured at the contact point and not at the centre, since a friction impulse below the
        // centre also turns the body.
        const Vector3f after = body->GetPointVelocity(world.GetContacts()[0].r1);
        EXPECT_NEAR(after.x, c.slideLeft, 1e-5f) << c.name;
        if (c.impulse)
        {
            // Straight below the centre: the whole closing speed goes.
            EXPECT_NEAR(listener.delivered[0].y, -2.0f * c.fall, 1e-5f) << c.name;
            EXPECT_NEAR(after.y, 0.0f, 1e-5f) << c.name;
        }
    }
}

TEST(ContactSolver, ASleepingPartnerWakesOnlyForAVelocityChangeAboveThreeTenths)
{
    const struct
    {
        float closing;
        bool wakes;
    } cases[] = {{0.3f, false}, {0.2f, false}, {0.31f, true}, {1.0f, true}};
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    for (const auto& c : cases)
    {
        ApplyingListener listener(false);
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* a = MakeBody(*shape, 1.0f, Vector3f(0.0f, 0.5f, 0.0f), 1);
        a->AddContactListener(&listener);
        a->momentum = Vector3f(0.0f, -c.closing, 0.0f);
        RigidBody* b = MakeBody(*shape, 3.0f, Vector3f(0.0f, 0.0f, 0.0f), 1);
        // Set before AddBody; in the rows that do not wake it, the body must afterwards be found
        // in none of the groups.
        b->sleeping = true;
        world.AddBody(a);
        world.AddBody(b);
        Contact contact;
        contact.bodyA = a;
        contact.bodyB = b;
        contact.hit = true;
        contact.normal = Vector3f(0.0f, 1.0f, 0.0f);
        contact.point = Vector3f(0.0f, 0.25f, 0.0f);
        contact.depth = 0.01f;
        world.RecordContact(contact);
        // A reference into the world's array, which may move when it grows, so no further contact
        // may be recorded while it is in use.
        Contact& recorded = world.GetContacts()[0];
        recorded.Prepare();
        const float inverseA = recorded.inverseEffectiveMassA;
        EXPECT_EQ(recorded.normalMass, 1.0f / inverseA); // the sleeping B counts nothing

        world.SolveContacts(0);
        ASSERT_EQ(listener.delivered.size(), 1u) << c.closing;
        EXPECT_EQ(Sleeps(world, b), !c.wakes) << c.closing;
        if (!c.wakes)
        {
            EXPECT_EQ(b->momentum, Vector3f::ZERO) << c.closing;
            EXPECT_EQ(listener.delivered[0], (c.closing * (1.0f / inverseA)) * contact.normal) << c.closing;
            continue;
        }
        // Solving must have replaced the stored normal mass as well, not just used a new one for
        // the impulse.
        const float normalMass = 1.0f / (b->GetInverseEffectiveMass(recorded.r2, contact.normal) + inverseA);
        const Vector3f impulse = (c.closing * normalMass) * contact.normal;
        EXPECT_EQ(recorded.normalMass, normalMass) << c.closing;
        EXPECT_EQ(listener.delivered[0], impulse) << c.closing;
        EXPECT_EQ(b->momentum, Vector3f(0.0f, -impulse.y, 0.0f)) << c.closing;
    }
}

TEST(ContactSolver, ACorrectionMovesAtMostEightThousandthsAndLeavesTheMomenta)
{
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    // Of unit length (0.36 + 0.64 = 1), so the distance moved equals the factor in the table.
    const Vector3f diagonal(0.6f, 0.8f, 0.0f);
    const struct
    {
        const char* name;
        int partner; // 0: the terrain, 1: awake, 2: sleeping, 3: fixed
        float depth;
        bool hit;
        Vector3f normal;
        float movesA; // along the normal
        float movesB; // along the normal
    } cases[] = {
        {"terrain, deep", 0, 0.02f, true, Vector3f(0.0f, 1.0f, 0.0f), 0.008f, 0.0f},
        {"terrain, shallow", 0, 0.005f, true, Vector3f(0.0f, 1.0f, 0.0f), 0.005f, 0.0f},
        {"terrain, no hit", 0, 0.02f, false, Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 0.0f},
        {"awake partner, deep", 1, 0.02f, true, diagonal, 0.008f, -0.008f},
        {"awake partner, shallow", 1, 0.01f, true, diagonal, 0.005f, -0.005f},
        {"sleeping partner", 2, 0.02f, true, diagonal, 0.008f, 0.0f},
        {"fixed partner", 3, 0.02f, true, diagonal, 0.008f, 0.0f},
    };
    for (const auto& c : cases)
    {
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* a = MakeBody(*shape, 1.0f, Vector3f::ZERO, 1);
        a->momentum = Vector3f(1.0f, 2.0f, 3.0f);
        a->angularMomentum = Vector3f(0.5f, 0.25f, 0.125f);
        world.AddBody(a);
        RigidBody* b = nullptr;
        if (c.partner != 0)
        {
            b = MakeBody(*shape, 1.0f, Vector3f(0.0f, -0.5f, 0.0f), 1, c.partner == 3);
            b->sleeping = c.partner == 2;
            world.AddBody(b);
        }
        // A starts at the origin, so its position is its displacement; B does not, so its start
        // has to be kept.
        const Vector3f bStart = b ? b->position : Vector3f::ZERO;
        Contact contact;
        contact.bodyA = a;
        contact.bodyB = b;
        contact.hit = c.hit;
        contact.normal = c.normal;
        contact.depth = c.depth;
        // Called directly, without recording or preparing; the depth is the one given here, not
        // measured from the shapes.
        world.CorrectPenetration(contact);

        if (c.partner == 0)
        {
            // Against the terrain the move is exactly min(depth, 0.008) times
            // the normal.
            EXPECT_EQ(a->position, c.movesA * c.normal) << c.name;
        }
        else
        {
            // The dot product checks the distance along the normal, the length below it that
            // nothing moved sideways.
            EXPECT_NEAR((a->position).Dot(c.normal), c.movesA, 1e-7f) << c.name;
            EXPECT_NEAR((a->position - c.movesA * c.normal).Length(), 0.0f, 1e-7f) << c.name;
            EXPECT_NEAR((b->position - bStart).Dot(c.normal), c.movesB, 1e-7f) << c.name;
            EXPECT_NEAR((b->position - bStart - c.movesB * c.normal).Length(), 0.0f, 1e-7f) << c.name;
        }
        float box[6];
        shape->ComputeBounds(a->position, a->orientation, box);
        // Moving a body must also refresh its stored bounds, here the lower y bound, or later
        // detection would use the old place.
        EXPECT_EQ(a->box[1], box[1]) << c.name;
        EXPECT_EQ(a->momentum, Vector3f(1.0f, 2.0f, 3.0f)) << c.name;
        EXPECT_EQ(a->angularMomentum, Vector3f(0.5f, 0.25f, 0.125f)) << c.name;
        if (b)
        {
            EXPECT_EQ(b->momentum, Vector3f::ZERO) << c.name;
        }
    }
}

TEST(ContactSolver, TheCorrectionRunsOnTheStepThatEndsWithCountFourAndEveryFourthAfter)
{
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(0.0f);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.5f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    world.GetTerrains().Append(terrain.get());
    // Sunk 0.1 into the ground, motionless and weightless: only the
    // correction moves it.
    RigidBody* box = MakeBody(*shape, 1.0f, Vector3f(0.0f, 0.15f, 0.0f), 1);
    // The four corrections in the table lift the box by 0.032 of its 0.1, so it stays deeper than
    // 0.008 and each one is a full move.
    box->noGravity = true;
    world.AddBody(box);

    const struct
    {
        // A silent step does not advance the count: after count 4 it corrects again, after count 5
        // it does not.
        bool silent;
        std::uint32_t countAfter;
        bool corrects;
    } steps[] = {
        {false, 1, false},  {false, 2, false},  {false, 3, false},
        {false, 4, true},   {true, 4, true}, // a silent step repeats the previous decision
        {false, 5, false},  {true, 5, false},   {false, 6, false},
        {false, 7, false},  {false, 8, true},   {false, 9, false},
        {false, 10, false}, {false, 11, false}, {false, 12, true},
    };
    int i = 0;
    for (const auto& s : steps)
    {
        const float before = box->position.y;
        world.Step(s.silent);
        ASSERT_EQ(world.GetStepCount(), s.countAfter) << i;
        EXPECT_EQ(box->position.y, s.corrects ? before + 0.008f : before) << "step " << i;
        // Contacts exist on the steps without correction too, so it is the count that holds the
        // box still, not a lack of contacts.
        EXPECT_GT(world.GetContacts().GetQuantity(), 0) << i;
        ++i;
    }
    EXPECT_EQ(box->momentum, Vector3f::ZERO);
}

TEST(ContactSolver, StepsOfContactsReplayBitForBit)
{
    // Two worlds built alike: a box with a listener tumbling onto the
    // ground and onto a second body give the same bits step by step.
    std::unique_ptr<TerrainQuadtree> terrain = FlatGround(0.0f);
    std::unique_ptr<BoxShape> shape = PreparedBox(0.5f, 0.25f, 0.4f);
    ApplyingListener listeners[2];
    // Declared after the terrain, shape and listeners that the worlds and bodies point to, so the
    // worlds are destroyed first.
    std::unique_ptr<PhysicsWorld> worlds[2];
    for (int w = 0; w < 2; ++w)
    {
        worlds[w] = std::make_unique<PhysicsWorld>(Dt, 0.0f, GravityY, 0.0f);
        worlds[w]->GetTerrains().Append(terrain.get());
        RigidBody* lower = MakeBody(*shape, 4.0f, Vector3f(0.0f, 0.3f, 0.0f), 1);
        lower->friction = 0.5f;
        RigidBody* upper = MakeBody(*shape, 2.0f, Vector3f(0.2f, 1.2f, 0.1f), 2, false,
                                    Matrix3f(Vector3f(0.0f, 0.6f, 0.8f), 0.7f));
        upper->friction = 0.7f;
        upper->restitution = 0.3f;
        upper->angularMomentum = Vector3f(0.3f, -0.2f, 0.4f);
        lower->AddContactListener(&listeners[w]);
        upper->AddContactListener(&listeners[w]);
        worlds[w]->AddBody(lower);
        worlds[w]->AddBody(upper);
    }
    // Guards the scene itself: a contact with a bodyB is one between the two bodies, and without
    // any the replay would cover the ground alone.
    bool touched = false;
    const Array<Contact>& contacts = worlds[0]->GetContacts();
    int capacity = contacts.GetMaxQuantity();
    const Contact* storage = contacts.GetArray();
    for (int i = 0; i < 150; ++i)
    {
        worlds[0]->Step(false);
        worlds[1]->Step(false);
        ASSERT_EQ(StateDigest(*worlds[0]), StateDigest(*worlds[1])) << "step " << i;
        for (int c = 0; c < contacts.GetQuantity(); ++c)
            touched = touched || contacts[c].bodyB != nullptr;
        // The contact array is refilled, never shrunk: it moves only to grow.
        ASSERT_GE(contacts.GetMaxQuantity(), capacity) << "step " << i;
        // With the same capacity the elements must still be at the same address; after growth they
        // may have moved, so both values are taken afresh below.
        if (contacts.GetMaxQuantity() == capacity)
        {
            EXPECT_EQ(contacts.GetArray(), storage) << "step " << i;
        }
        capacity = contacts.GetMaxQuantity();
        storage = contacts.GetArray();
    }
    EXPECT_TRUE(touched);
}
