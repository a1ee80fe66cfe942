/*
 * Drives a fixed-step rigid body world through its public interface and checks the results, mostly
 * to the exact float. The tests build a world, hand it heap-allocated bodies and joints that it
 * then owns and deletes, call Step, and read back momenta, positions, group lists, grids or a
 * transcript of calls. Joints and listeners that append to a shared transcript make the order of
 * calls inside a step visible. Flags, shapes and transcripts used by owned objects have to outlive
 * the world. The later tests run two equally built worlds side by side and compare digests of
 * their state, so any dependence on memory addresses would show as a difference.
 */
#include "game/physics/PhysicsTestSupport.h"
#include "GccStringWarnings.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/log/Log.h"
#include "engine/platform/CapturedLog.h"
#include "game/physics/world/PhysicsLogCategories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

// A body that reports its deletion.
class TrackedBody : public RigidBody
{
public:
    // Mass is 1 and the inertia comes from the shape. The flag is held by reference and written in
    // the destructor, so it must live longer than the body, and therefore longer than the world
    // that owns the body.
    TrackedBody(CollisionShape& shape, const Vector3f& at, bool& deletedFlag, bool isFixed = false,
                int group = 0)
        : RigidBody(&shape, shape.unitInertia, 1.0f, at, Matrix3f::IDENTITY, isFixed, group),
          deleted(deletedFlag)
    {
    }
    ~TrackedBody() override { deleted = true; }
    bool& deleted;
};

// Copies the list into a vector, so that a test can compare members and their order with one
// EXPECT_EQ and get a snapshot that later steps don't alter.
std::vector<RigidBody*> Members(const Array<RigidBody*>& list)
{
    std::vector<RigidBody*> members;
    for (int i = 0; i < list.GetQuantity(); ++i)
        members.push_back(list[i]);
    return members;
}

// Compares pointers in groups 0 to 3. A sleeping body is held by a grid instead, so for it the
// answer is false although the world still owns it.
bool InAnyGroup(const PhysicsWorld& world, const RigidBody* body)
{
    for (int g = 0; g < 4; ++g)
    {
        for (RigidBody* member : Members(world.GetGroup(g)))
        {
            if (member == body)
                return true;
        }
    }
    return false;
}

// Whether the grid holds proxy in the slot of the cell of its box's minimum.
bool GridHolds(const SpatialHashGrid& grid, const CollisionProxy* proxy)
{
    // The lookup uses insertedBox rather than box. If GetCell finds no cell for one of the three
    // coordinates, the proxy counts as not held.
    int cx, cy, cz;
    if (!grid.GetCell(proxy->insertedBox[0], cx) || !grid.GetCell(proxy->insertedBox[1], cy) ||
        !grid.GetCell(proxy->insertedBox[2], cz))
        return false;
    const int slot = grid.GetSlot(cx, cy, cz);
    // A slot can hold several entries, so each is compared by address.
    for (int i = 0; i < grid.GetSlotQuantity(slot); ++i)
    {
        if (grid.GetSlotEntry(slot, i) == proxy)
            return true;
    }
    return false;
}

// Checks that every joint's stored indices are its positions in the lists.
void ExpectIndicesMatchPositions(const PhysicsWorld& world, const char* after)
{
    const Array<PhysicsJoint*>& all = world.GetJoints();
    for (int i = 0; i < all.GetQuantity(); ++i)
        EXPECT_EQ(all[i]->allIndex, i) << after;
    const Array<PhysicsJoint*>& active = world.GetActiveJoints();
    // Counting the active flags over the full list gives the length the active list must have.
    // With the checks below, that each listed joint is active and sits at its own activeIndex, a
    // missing, stale or doubled entry is caught.
    int activeCount = 0;
    for (int i = 0; i < all.GetQuantity(); ++i)
        activeCount += all[i]->active ? 1 : 0;
    EXPECT_EQ(active.GetQuantity(), activeCount) << after;
    for (int i = 0; i < active.GetQuantity(); ++i)
    {
        EXPECT_EQ(active[i]->activeIndex, i) << after;
        EXPECT_TRUE(active[i]->active) << after;
    }
}

} // namespace

TEST(PhysicsLogCategories, ExistWithTheirThresholds)
{
    const struct
    {
        const char* name;
        const LogCategory* category;
        int level;
    } cases[] = {
        {"avatar", &AvatarLogCategory, 2},
        {"physics", &PhysicsLogCategory, 2},
        {"eco", &EcoLogCategory, 1},
    };
    for (const auto& c : cases)
    {
        // Compares addresses, so the name has to lead to the very object the code logs through and
        // not merely to one with an equal level.
        EXPECT_EQ(LogCategory::Find(c.name), c.category) << c.name;
        EXPECT_EQ(c.category->GetLevel(), c.level) << c.name;
    }
}

// The expected value is (time - t0) / dt cut to a whole number, less the steps already counted.
// For t0 = 5, count = 1 and time = 5.025 that is 2.50 cut to 2, less 1, which leaves 1. With 150
// steps counted and 100 due, the result is 0 and not a wrapped unsigned number.
TEST(PhysicsWorld, GetStepsUntilTruncatesTheStepsAndNeverGoesBelowZero)
{
    const struct
    {
        double t0;
        std::uint32_t count;
        double time;
        std::uint32_t steps;
    } cases[] = {
        {0.0, 0, 1.0, 100}, // 1.0 / 0.0099999998 = 100.0000022
        {0.0, 150, 1.0, 0},
        {0.0, 100, 1.0, 0},
        {0.0, 30, 1.0, 70},
        {0.0, 0, 0.0099, 0},
        {0.0, 0, -0.005, 0}, // before t0, within one step
        {0.0, 0, -0.5, 0},
        {5.0, 0, 4.0, 0},
        {5.0, 1, 5.025, 1}, // 2.5000000559 steps
        {0.0, 0, std::numeric_limits<double>::quiet_NaN(), 0},
        {0.0, 0, std::numeric_limits<double>::infinity(), 0},
        {0.0, 0, 1e300, 0},                     // not a step count at all
        {0.0, 7, 42949600.0, 4294960095u - 7u}, // 4294960095.9998
        {0.0, 7, 42949672.0, 0},                // 2^32 steps: beyond the count's range
    };
    // Each row gets its own world, so a start time or step count set for one row can't reach the
    // next.
    for (const auto& c : cases)
    {
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        world.SetStartTime(c.t0);
        world.SetStepCount(c.count);
        EXPECT_EQ(world.GetStepsUntil(c.time), c.steps) << c.t0 << " " << c.count << " " << c.time;
    }
}

TEST(PhysicsWorld, ListenersAreToldTheTimeAroundEveryCountedStepInInsertionOrder)
{
    Transcript calls;
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RecordingListener a("a", calls), b("b", calls), c("c", calls);
    EXPECT_TRUE(world.GetStepListeners().Insert(&b));
    EXPECT_TRUE(world.GetStepListeners().Insert(&a));
    EXPECT_TRUE(world.GetStepListeners().Insert(&c));
    EXPECT_FALSE(world.GetStepListeners().Insert(&a)); // a set: once each
    EXPECT_TRUE(world.GetStepListeners().Erase(&a));   // the others keep their order
    EXPECT_TRUE(world.GetStepListeners().Insert(&a));
    world.SetStartTime(2.5);
    // Starting at count 7 with t0 = 2.5, the step tells listeners about 2.57 before it and about
    // 2.58 after it.
    world.SetStepCount(7);

    world.Step(false);
    EXPECT_EQ(world.GetStepCount(), 8u);
    // t0 + dt * count in double, dt being the float.
    const std::string before = RecordingListener::Format(2.5 + static_cast<double>(Dt) * 7.0);
    const std::string after = RecordingListener::Format(2.5 + static_cast<double>(Dt) * 8.0);
    // SetTime reaches all three listeners before the first Advance. The order is b, c, a because a
    // was erased and inserted again, which put it at the end.
    EXPECT_EQ(calls, (Transcript{"b SetTime " + before, "c SetTime " + before, "a SetTime " + before,
                                 "b Advance " + after, "c Advance " + after, "a Advance " + after}));

    // A silent step neither counts nor calls anyone.
    calls.clear();
    world.Step(true);
    EXPECT_EQ(world.GetStepCount(), 8u);
    EXPECT_TRUE(calls.empty());
}

// Changes the listener set from inside the Advance round, which the loop over the set must survive
// without skipping or repeating a listener.
TEST(PhysicsWorld, ListenersErasedInsideAdvanceAreNotCalledAfterwards)
{
    Transcript calls;
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    StepListenerSet& set = world.GetStepListeners();
    RecordingListener a("a", calls), b("b", calls), c("c", calls), d("d", calls), late("late", calls);
    for (RecordingListener* l : {&a, &b, &c, &d})
        set.Insert(l);
    // a erases b (not yet called) and inserts late (not called in this
    // round); c erases itself after its own call.
    a.onAdvance = [&]
    {
        set.Erase(&b);
        set.Insert(&late);
    };
    c.onAdvance = [&] { set.Erase(&c); };

    world.Step(false);
    const std::string t1 = RecordingListener::Format(static_cast<double>(Dt));
    // b still gets SetTime, because that round is over before a's Advance erases b. c's erasing
    // itself must not make the loop pass over d.
    EXPECT_EQ(calls, (Transcript{"a SetTime 0", "b SetTime 0", "c SetTime 0", "d SetTime 0",
                                 "a Advance " + t1, "c Advance " + t1, "d Advance " + t1}));

    calls.clear();
    // With the callback cleared, the second step runs over an unchanging set and shows what the
    // first one left: a, d and late.
    a.onAdvance = nullptr;
    world.Step(false);
    const std::string t2 = RecordingListener::Format(static_cast<double>(Dt) * 2.0);
    EXPECT_EQ(calls, (Transcript{"a SetTime " + t1, "d SetTime " + t1, "late SetTime " + t1,
                                 "a Advance " + t2, "d Advance " + t2, "late Advance " + t2}));
}

TEST(PhysicsWorld, AStepCallsListenersAndEnabledJointsInItsOrder)
{
    Transcript calls;
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RecordingListener listener("listener", calls);
    world.GetStepListeners().Insert(&listener);
    // AddJoint hands the joint to the world, which deletes it, so the test keeps plain pointers
    // and frees nothing.
    auto* first = new RecordingJoint("first", calls);
    auto* off = new RecordingJoint("off", calls);
    auto* second = new RecordingJoint("second", calls);
    world.AddJoint(first);
    world.AddJoint(off);
    world.AddJoint(second);
    off->enabled = false;       // gets no call at all
    EXPECT_TRUE(calls.empty()); // adding calls nothing

    world.Step(false);
    Transcript expected{"listener SetTime 0"};
    // Each stage visits both enabled joints before the next stage starts, hence the inner pair of
    // entries per stage instead of one joint's whole sequence.
    for (const char* stage : {"BeginStep", "ApplyForces", "PrepareSolve"})
    {
        expected.push_back(std::string("first ") + stage);
        expected.push_back(std::string("second ") + stage);
    }
    // Without contacts still three, two and four solver iterations.
    const char* solves[] = {"0 3", "1 3", "2 3", "1 1", "1 1", "0 15", "1 15", "2 15", "3 15"};
    // The two numbers are the iteration and the count passed to Solve, and the count tells the
    // phases apart: 3, then 1, then 15. The phase with count 15 ends after iteration 3 here, and
    // the phase with count 1 passes iteration 1 both times.
    for (const char* solve : solves)
    {
        expected.push_back(std::string("first Solve ") + solve);
        expected.push_back(std::string("second Solve ") + solve);
    }
    expected.push_back("first EndStep");
    expected.push_back("second EndStep");
    expected.push_back("listener Advance " + RecordingListener::Format(static_cast<double>(Dt)));
    EXPECT_EQ(calls, expected);
}

// A callback may shrink the active list while the step is walking it. A loop that had stored the
// length beforehand would read past the end of the shortened list.
TEST(PhysicsWorld, JointLoopsReadTheActiveListAgainAfterEveryCall)
{
    Transcript calls;
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    auto* a = new RecordingJoint("a", calls);
    auto* b = new RecordingJoint("b", calls);
    world.AddJoint(a);
    world.AddJoint(b);
    // Disabling b inside a's BeginStep leaves b out of the rest of that loop.
    a->onBeginStep = [&] { world.DisableJoint(b); };
    world.Step(false);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b BeginStep"), 0);
    // a must still finish its step normally, so disabling a neighbour only affects the neighbour.
    // b stays in the world's full list and is deleted with it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a EndStep"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b EndStep"), 0);
}

// Removal fills the gap with the last entry, so the moved joint's stored index has to be rewritten
// too. A stale index would make a later disable or remove act on the wrong joint.
TEST(PhysicsWorld, JointListsKeepEveryStoredIndexEqualToItsPosition)
{
    Transcript calls;
    // The world deletes the joints left in it when it ends: the flags outlive it.
    bool deleted[6] = {};
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    std::vector<RecordingJoint*> joints;
    for (int i = 0; i < 6; ++i)
    {
        FM_STRING_CONCAT_BEGIN
        joints.push_back(new RecordingJoint("j" + std::to_string(i), calls, &deleted[i]));
        FM_STRING_CONCAT_END
        world.AddJoint(joints.back());
        EXPECT_TRUE(joints.back()->active);
        EXPECT_EQ(joints.back()->allIndex, i);
    }
    ExpectIndicesMatchPositions(world, "adding");

    world.DisableJoint(joints[1]); // j5 moves into slot 1
    EXPECT_FALSE(joints[1]->active);
    // The active list is now j0, j5, j2, j3, j4.
    EXPECT_EQ(world.GetActiveJoints()[1], joints[5]);
    ExpectIndicesMatchPositions(world, "disabling j1");
    world.DisableJoint(joints[1]); // already inactive: nothing
    // Here the joint to remove and the joint that would fill the gap are the same one, which
    // leaves j0, j5, j2, j3.
    world.DisableJoint(joints[4]); // the last one
    ExpectIndicesMatchPositions(world, "disabling j4");

    calls.clear();
    world.EnableJoint(joints[1]);
    ExpectIndicesMatchPositions(world, "enabling j1");
    // An enabled joint goes to the end and does not return to its old slot, giving j0, j5, j2, j3,
    // j1.
    EXPECT_EQ(world.GetActiveJoints()[world.GetActiveJoints().GetQuantity() - 1], joints[1]);
    world.EnableJoint(joints[1]); // already active: nothing
    // One pair of calls for two EnableJoint calls proves that the second did nothing.
    EXPECT_EQ(calls, (Transcript{"j1 ApplyForces", "j1 PrepareSolve"}));

    world.RemoveJoint(joints[0]); // active: out of both lists
    EXPECT_TRUE(deleted[0]);
    ExpectIndicesMatchPositions(world, "removing j0");
    // j4 has no place in the active list any more, so its removal may touch the full list alone.
    world.RemoveJoint(joints[4]); // inactive
    EXPECT_TRUE(deleted[4]);
    ExpectIndicesMatchPositions(world, "removing j4");
    world.RemoveJoint(joints[5]);
    ExpectIndicesMatchPositions(world, "removing j5");
    // Six joints less j0, j4 and j5 leave j1, j2 and j3. All three are active, since j1 was
    // enabled again.
    EXPECT_EQ(world.GetJoints().GetQuantity(), 3);
    EXPECT_EQ(world.GetActiveJoints().GetQuantity(), 3);
    EXPECT_FALSE(deleted[1] || deleted[2] || deleted[3]);
}

// A joint enabled between steps gets its forces and preparation at once, before it is listed.
TEST(PhysicsWorld, EnablingRunsTheJointsForcesAndPreparationBeforeItJoinsTheList)
{
    Transcript calls;
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    auto* other = new RecordingJoint("other", calls);
    auto* joint = new RecordingJoint("joint", calls);
    world.AddJoint(other);
    world.AddJoint(joint);
    world.DisableJoint(joint);
    // Starts at -1, a length no list can have, so a callback that never ran can't pass for a real
    // reading.
    int listedDuringCall = -1;
    joint->onApplyForces = [&] { listedDuringCall = world.GetActiveJoints().GetQuantity(); };
    world.EnableJoint(joint);
    // Only the other joint was listed during the call. The new one then takes index 1 behind it.
    EXPECT_EQ(listedDuringCall, 1);
    EXPECT_EQ(joint->activeIndex, 1);
    EXPECT_EQ(calls, (Transcript{"joint ApplyForces", "joint PrepareSolve"}));

    // A joint whose enabled flag is clear is made active without a call.
    calls.clear();
    world.DisableJoint(joint);
    // The two flags are separate: active says whether the joint is in the active list, while
    // enabled decides whether it receives calls.
    joint->enabled = false;
    world.EnableJoint(joint);
    EXPECT_TRUE(joint->active);
    EXPECT_TRUE(calls.empty());
}

// Follows one step from inside. Gravity first gives one impulse, the box is moved to the predicted
// place, the pose is restored, the joints prepare, and a second impulse comes before the final
// move.
TEST(PhysicsWorld, GravityActsTwicePerStepAndTheBodyMovesOnce)
{
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    const float mass = 3.0f;
    const Vector3f start(1.0f, 2.0f, 3.0f);
    RigidBody* body = MakeBody(shape, mass, start, 1);
    world.AddBody(body);

    // Observed after the restore, when the joints prepare: the pose of the
    // step's start, the momentum of one impulse and the predicted box.
    Transcript calls;
    auto* observer = new RecordingJoint("observer", calls);
    world.AddJoint(observer);
    Vector3f seenPosition, seenMomentum;
    float seenBox[6] = {};
    observer->onPrepareSolve = [&]
    {
        seenPosition = body->position;
        seenMomentum = body->momentum;
        std::memcpy(seenBox, body->box, sizeof seenBox);
    };

    world.Step(false);
    // The factors are grouped as dt * (mass * g) on purpose. The comparisons are exact, and
    // another grouping could round to a different last bit.
    const float impulse = Dt * (mass * GravityY);
    EXPECT_EQ(seenPosition, start);
    EXPECT_EQ(seenMomentum, Vector3f(0.0f, impulse, 0.0f));
    // The prediction uses the momentum after one impulse. box[1] is the lower y bound, hence the
    // half height of 0.5 taken off.
    const float predictedY = start.y + Dt * (body->inverseMass * impulse);
    EXPECT_EQ(seenBox[1], predictedY - 0.5f);

    // The final position uses the momentum after both impulses, so it lies lower than the
    // predicted one.
    EXPECT_EQ(body->momentum, Vector3f(0.0f, 2.0f * impulse, 0.0f));
    EXPECT_EQ(body->position,
              Vector3f(start.x, start.y + Dt * (body->inverseMass * (2.0f * impulse)), start.z));
    // The force is that of one application, not the sum of two, although it has acted on the
    // momentum twice.
    EXPECT_EQ(body->force, Vector3f(0.0f, mass * GravityY, 0.0f));
    EXPECT_EQ(body->orientation, Matrix3f::IDENTITY);
}

TEST(PhysicsWorld, DragOpposesTheMomentumAndTheAngularMomentum)
{
    TestBoxShape shape(0.5f, 1.0f, 2.0f); // unequal inertia: omega and L differ in direction
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RigidBody* body = MakeBody(shape, 2.0f, Vector3f::ZERO);
    // Without gravity the force and torque read after the step hold nothing but drag.
    body->noGravity = true;
    body->linearDrag = 0.5f;
    body->angularDrag = 0.25f;
    body->momentum = Vector3f(4.0f, 0.0f, 0.0f); // v = 2
    body->angularMomentum = Vector3f(1.0f, 1.0f, 0.0f);
    world.AddBody(body);
    const Vector3f omega = body->worldInverseInertia * body->angularMomentum;
    // Guards the test itself. If omega were parallel to L, the direction check at the end would
    // pass for either of them.
    ASSERT_NE(omega.Cross(body->angularMomentum).SquaredLength(), 0.0f);

    world.Step(false);
    // -(|v|^2 c) along v: -2 along x, acting twice.
    EXPECT_EQ(body->force, Vector3f(-2.0f, 0.0f, 0.0f));
    const float impulse = Dt * -2.0f;
    // One force serves both impulses: 4 - 0.02 - 0.02 = 3.96. Drag worked out again after the
    // first impulse would use v = 1.99 and give about -1.98 instead of -2.
    EXPECT_EQ(body->momentum, Vector3f((4.0f + impulse) + impulse, 0.0f, 0.0f));
    // Along the unit angular momentum, not along omega.
    Vector3f direction(1.0f, 1.0f, 0.0f);
    direction.Normalize();
    // omega was taken before the step, so the expected torque rests on the spin the body started
    // with.
    const float spin = omega.Length();
    // The size is |omega|^2 times the drag factor, the direction that of L. Adding to ZERO turns
    // the z part, a negative number times 0 and therefore -0, into +0.
    EXPECT_EQ(body->torque, Vector3f::ZERO + (-(spin * spin) * 0.25f) * direction);
}

// Traces the sleep timer to the exact step and the way a body changes from its group to the
// sleeping grid and back. The bodies stand 4 apart, so no contact disturbs them.
TEST(PhysicsWorld, AQuietBodyFallsAsleepOnTheFiftyFirstStepAndWakesWithoutMomentum)
{
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RigidBody* quiet = MakeBody(shape, 1.0f, Vector3f(4.0f, 0.0f, 0.0f));
    RigidBody* awake = MakeBody(shape, 1.0f, Vector3f::ZERO);
    RigidBody* last = MakeBody(shape, 1.0f, Vector3f(-4.0f, 0.0f, 0.0f));
    for (RigidBody* body : {quiet, awake, last})
    {
        body->noGravity = true;
        world.AddBody(body);
    }
    quiet->momentum = Vector3f(0.09f, 0.0f, 0.0f); // |v|^2 = 0.0081: quiet, yet moving
    // This body stays in the group throughout and serves as the fixed point for checking the order
    // of the others.
    awake->neverSleep = true;

    for (int i = 0; i < 50; ++i)
        world.Step(false);
    // Fifty additions of the float dt fall just short of 0.5 through rounding, so the body is
    // still awake. The 51st takes the timer past 0.5.
    EXPECT_EQ(quiet->sleepTimer, 0.49999979f);
    EXPECT_FALSE(quiet->sleeping);

    world.Step(false);
    EXPECT_TRUE(quiet->sleeping);
    EXPECT_EQ(quiet->sleepTimer, 0.50999981f);
    // Falling asleep clears the remaining momentum of 0.09.
    EXPECT_EQ(quiet->momentum, Vector3f::ZERO);
    EXPECT_EQ(quiet->angularMomentum, Vector3f::ZERO);
    EXPECT_FALSE(InAnyGroup(world, quiet));
    EXPECT_TRUE(GridHolds(world.GetSleepingGrid(), quiet));
    // last moved into the freed slot and is examined again only in the next
    // step: its timer stands still for one step.
    EXPECT_EQ(Members(world.GetGroup(0)), (std::vector<RigidBody*>{last, awake}));
    EXPECT_EQ(last->sleepTimer, 0.49999979f);
    EXPECT_FALSE(last->sleeping);
    world.Step(false);
    // In step 52 last is examined again, its timer passes 0.5 and it leaves the group as well.
    EXPECT_TRUE(last->sleeping);
    EXPECT_EQ(Members(world.GetGroup(0)), std::vector<RigidBody*>{awake});

    // Waking resets the timer, takes the body out of the sleeping grid and appends it to its
    // group. The momentum lost on falling asleep does not come back.
    world.WakeUp(quiet);
    EXPECT_FALSE(quiet->sleeping);
    EXPECT_EQ(quiet->sleepTimer, 0.0f);
    EXPECT_EQ(quiet->momentum, Vector3f::ZERO);
    EXPECT_FALSE(GridHolds(world.GetSleepingGrid(), quiet));
    EXPECT_EQ(Members(world.GetGroup(0)), (std::vector<RigidBody*>{awake, quiet}));
    world.WakeUp(quiet); // awake already: nothing
    // A second entry in the group would have made this 3.
    EXPECT_EQ(world.GetGroup(0).GetQuantity(), 2);
}

// Changes one condition per row. The quiet row has squares of 0.0081 for both linear and angular
// motion, together 0.0162, and still sleeps, while 0.1001 squared, about 0.01002, keeps a body
// awake on its own. The two are thus judged separately.
TEST(PhysicsWorld, OnlyQuietSleepableBodiesFallAsleep)
{
    const struct
    {
        const char* what;
        Vector3f momentum;
        Vector3f angularMomentum;
        bool neverSleep;
        bool disabled;
        bool sleeps;
    } cases[] = {
        {"quiet", Vector3f(0.0f, 0.09f, 0.0f), Vector3f(0.0f, 0.0f, 0.09f), false, false, true},
        {"moving", Vector3f(0.0f, 0.1001f, 0.0f), Vector3f::ZERO, false, false, false},
        {"spinning", Vector3f::ZERO, Vector3f(0.1001f, 0.0f, 0.0f), false, false, false},
        {"never sleeps", Vector3f::ZERO, Vector3f::ZERO, true, false, false},
        {"disabled", Vector3f::ZERO, Vector3f::ZERO, false, true, false},
    };
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    for (const auto& c : cases)
    {
        PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* body = MakeBody(shape, 1.0f, Vector3f::ZERO, 3);
        // With unit inertia and mass 1 the velocities equal the momenta, so the numbers in the
        // table can be read directly as speeds.
        body->SetInertia(Matrix3f::IDENTITY);
        body->noGravity = true;
        body->momentum = c.momentum;
        body->angularMomentum = c.angularMomentum;
        body->neverSleep = c.neverSleep;
        body->disabled = c.disabled;
        world.AddBody(body);
        // Sixty steps are well past the 51 a quiet body needs, so a body still awake is being kept
        // awake by its row's condition.
        for (int i = 0; i < 60; ++i)
            world.Step(false);
        EXPECT_EQ(body->sleeping, c.sleeps) << c.what;
        // Staying awake also means staying in the group, and that holds for the disabled body too.
        EXPECT_EQ(InAnyGroup(world, body), !c.sleeps) << c.what;
    }
}

// Gives a disabled body drag, momentum, force, torque and a running sleep timer, each of which a
// step would change on an enabled one.
TEST(PhysicsWorld, ADisabledBodyKeepsItsStateThroughEveryStep)
{
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RigidBody* body = MakeBody(shape, 2.0f, Vector3f(1.0f, 2.0f, 3.0f), 1);
    body->disabled = true;
    body->linearDrag = 1.0f;
    body->angularDrag = 1.0f;
    body->momentum = Vector3f(1.0f, 2.0f, 3.0f);
    body->angularMomentum = Vector3f(3.0f, -2.0f, 1.0f);
    body->force = Vector3f(7.0f, 7.0f, 7.0f);
    body->torque = Vector3f(-7.0f, -7.0f, -7.0f);
    body->sleepTimer = 0.25f;
    world.AddBody(body);
    ByteArray before;
    body->RecordState(before);
    float box[6];
    std::memcpy(box, body->box, sizeof box);

    // Even values of i are silent steps and odd ones ordinary, five of each, so both kinds must
    // leave the body alone.
    for (int i = 0; i < 10; ++i)
        world.Step(i % 2 == 0);
    ByteArray after;
    body->RecordState(after);
    // Stops the test before memcmp if the two records differ in length.
    ASSERT_EQ(after.GetQuantity(), before.GetQuantity());
    EXPECT_EQ(0, std::memcmp(after.GetArray(), before.GetArray(), 72));
    EXPECT_EQ(body->force, Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(body->torque, Vector3f(-7.0f, -7.0f, -7.0f));
    EXPECT_EQ(body->sleepTimer, 0.25f);
    EXPECT_EQ(0, std::memcmp(box, body->box, sizeof box));
    EXPECT_EQ(Members(world.GetGroup(1)), std::vector<RigidBody*>{body});
    EXPECT_EQ(world.GetSnapshots().GetQuantity(), 0);
}

// AddBody chooses the place from the body's flags: a moving body goes into its group, a fixed one
// into the static grid, a sleeping one into the sleeping grid. RemoveBody has to find each in the
// matching place.
TEST(PhysicsWorld, BodiesGoWhereTheirStateSaysAndRemovalTakesThemOutOfEverything)
{
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    bool deleted[6] = {};
    std::vector<TrackedBody*> bodies;
    // Held by pointer so that the test can end the world early and then read the deletion flags.
    auto world = std::make_unique<PhysicsWorld>(Dt, 0.0f, GravityY, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        bodies.push_back(
            new TrackedBody(shape, Vector3f(static_cast<float>(i), 0.0f, 0.0f), deleted[i], false, 2));
        world->AddBody(bodies.back());
    }
    auto* fixed = new TrackedBody(shape, Vector3f(10.0f, 0.0f, 0.0f), deleted[3], true, 2);
    auto* sleeper = new TrackedBody(shape, Vector3f(20.0f, 0.0f, 0.0f), deleted[4], false, 2);
    // The flag must be set before AddBody, which picks the sleeping grid because of it.
    sleeper->sleeping = true;
    world->AddBody(fixed);
    world->AddBody(sleeper);
    auto* proxy = new CollisionProxy(nullptr);
    // The proxy has no shape to take a box from, so the test sets the box's upper corner itself
    // before adding it.
    proxy->box[3] = proxy->box[4] = proxy->box[5] = 1.0f;
    world->AddStaticProxy(proxy);

    EXPECT_EQ(Members(world->GetGroup(2)), (std::vector<RigidBody*>{bodies[0], bodies[1], bodies[2]}));
    EXPECT_TRUE(GridHolds(world->GetStaticGrid(), fixed));
    EXPECT_TRUE(GridHolds(world->GetStaticGrid(), proxy));
    EXPECT_TRUE(GridHolds(world->GetSleepingGrid(), sleeper));
    // The full list counts static proxies along with bodies: three moving, one fixed, one sleeping
    // and one proxy.
    EXPECT_EQ(world->GetBodies().GetQuantity(), 6);

    // The last body moves into the freed place in both lists.
    world->RemoveBody(bodies[0]);
    EXPECT_TRUE(deleted[0]);
    EXPECT_EQ(Members(world->GetGroup(2)), (std::vector<RigidBody*>{bodies[2], bodies[1]}));
    // The proxy was added last, so it is the one that fills place 0 of the full list, while in the
    // group bodies[2] takes the freed place.
    EXPECT_EQ(world->GetBodies()[0], proxy);
    world->RemoveBody(fixed);
    world->RemoveBody(sleeper);
    world->RemoveBody(proxy);
    EXPECT_TRUE(deleted[3] && deleted[4]);
    EXPECT_EQ(world->GetStaticGrid().GetOccupiedCount(), 0);
    EXPECT_EQ(world->GetSleepingGrid().GetOccupiedCount(), 0);
    // Four of the six are gone, leaving bodies[1] and bodies[2] for the world's own end to delete.
    EXPECT_EQ(world->GetBodies().GetQuantity(), 2);

    // The flag and the transcript are declared after the world and would end before it, so the
    // world must be reset while they still exist.
    bool jointDeleted = false;
    Transcript calls;
    world->AddJoint(new RecordingJoint("joint", calls, &jointDeleted));
    world.reset(); // deletes what is left
    EXPECT_TRUE(deleted[1] && deleted[2] && jointDeleted);
}

TEST(PhysicsWorld, TheStepLineGoesToThePhysicsCategoryAtDebugLevel)
{
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    Transcript calls;
    auto* joint = new RecordingJoint("joint", calls);
    world.AddJoint(joint);
    // Each contact-phase iteration starts from 0: the line shows the last.
    joint->onSolve = [&](int, int count)
    {
        if (count == 15)
            world.SetMaxChange(world.GetMaxChange() + 0.25f);
    };

    {
        CapturedLog log;
        world.Step(false);
        EXPECT_TRUE(log.lines.empty()); // threshold 2
    }
    // The category is global and shared with other tests. Its level is restored before the first
    // ASSERT, because a failing ASSERT returns at once and would leave level 3 in force.
    const int saved = PhysicsLogCategory.GetLevel();
    PhysicsLogCategory.SetLevel(3);
    CapturedLog log;
    world.Step(false);
    world.Step(true);
    PhysicsLogCategory.SetLevel(saved);

    // One line per step, and the silent step writes one as well.
    ASSERT_EQ(log.lines.size(), 2u);
    const std::string tail =
        "  Sol: 0.000000  Cols:0 maxchange:0.250000 premans: 0.000000 postmans: 0.000000 ";
    for (const std::string& text : log.lines)
    {
        unsigned address = 0;
        double f = -1.0, det = -1.0;
        // Filled by %n with the number of characters read so far. %n doesn't count as a
        // conversion, so sscanf returns 3 for the address and the two numbers.
        int consumed = 0;
        ASSERT_EQ(
            std::sscanf(text.c_str(), "|physics|System: %u F: %lf Det: %lf%n", &address, &f, &det, &consumed),
            3)
            << text;
        // Everything behind the second number has to match to the last space.
        EXPECT_EQ(text.substr(static_cast<std::size_t>(consumed)), tail);
        // Six decimals each.
        EXPECT_EQ(text.substr(static_cast<std::size_t>(consumed) - 7, 1), ".") << text;
        // The values of these two are not predictable, so only their sign and format are checked.
        EXPECT_GE(f, 0.0);
        EXPECT_GE(det, 0.0);
        // The line prints the world's address cut to 32 bits, hence the same cut here on platforms
        // with longer pointers.
        EXPECT_EQ(address, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&world)));
    }
}

namespace
{

// A world of a dozen bodies in the four groups, a joint pulling two of them
// together, and three listeners that push bodies and add new ones as they
// advance, so that the order of the listeners decides the order of the
// bodies. The listeners of the second world are allocated in reverse order
// behind some padding, so their addresses order differently.
class Scenario
{
public:
    // Both worlds draw from the same seed. C++ leaves open in which order the arguments of one
    // call are evaluated, but both worlds run this same code and so draw alike.
    explicit Scenario(bool reverseAllocation) : world(Dt, 0.0f, GravityY, 0.0f)
    {
        RandomGenerator random(12345);
        auto unit = [&random] { return static_cast<float>(random.NextUnit()); };
        for (int i = 0; i < 12; ++i)
        {
            RigidBody* body =
                MakeBody(shape, 1.0f + 3.0f * unit(), Vector3f(10.0f * unit(), 5.0f * unit(), 0.0f), i % 4,
                         false, Matrix3f(Vector3f(0.0f, 0.6f, 0.8f), unit()));
            body->momentum = Vector3f(unit() - 0.5f, unit() - 0.5f, unit() - 0.5f);
            body->angularMomentum = Vector3f(unit() - 0.5f, 2.0f * unit(), unit() - 0.5f);
            body->linearDrag = i % 3 == 0 ? 0.1f * unit() : 0.0f;
            body->angularDrag = i % 2 == 0 ? 0.2f * unit() : 0.0f;
            // Some bodies rest without gravity and fall asleep.
            if (i % 5 == 0)
            {
                body->noGravity = true;
                body->momentum = Vector3f::ZERO;
                body->angularMomentum = Vector3f::ZERO;
            }
            world.AddBody(body);
            bodies.push_back(body);
        }
        // Neither of these two is among the resting bodies 0, 5 and 10, so the spring acts on
        // bodies that move from the start.
        world.AddJoint(new Spring(bodies[1], bodies[6]));

        std::vector<std::unique_ptr<char[]>> padding;
        for (int k = 0; k < 3; ++k)
        {
            // Reversal changes only the order of allocation, 2, 1, 0 instead of 0, 1, 2. Each
            // listener keeps its index and with it its seed, and the loop below inserts by index
            // in both worlds. A set ordered by address would call them in different orders and the
            // worlds would drift apart.
            const int index = reverseAllocation ? 2 - k : k;
            if (reverseAllocation)
                padding.push_back(std::make_unique<char[]>(4096));
            listeners[index] = std::make_unique<Spawner>(*this, 50, static_cast<std::uint32_t>(index));
        }
        for (const auto& listener : listeners)
            world.GetStepListeners().Insert(listener.get());
    }

    struct Spring : PhysicsJoint
    {
        Spring(RigidBody* a, RigidBody* b) : PhysicsJoint(a, b) {}
        void ApplyForces(PhysicsWorld&) override
        {
            // Half the distance between the bodies as a force, applied to both with opposite
            // signs, so the spring adds no net momentum to the pair.
            const Vector3f pull = 0.5f * (bodyB->position - bodyA->position);
            bodyA->force += pull;
            bodyB->force += -1.0f * pull;
        }
        void PrepareSolve(PhysicsWorld&) override {}
        void Solve(PhysicsWorld& world, int iteration, int) override
        {
            // Wakes a body in the middle of solving, so the run also covers a group list that
            // grows during a step.
            if (iteration == 0 && bodyB->sleeping)
                world.WakeUp(bodyB);
        }
        bool IsInactive() const override { return false; }
        bool IsActive() const override { return true; }
    };

    // Pushes a body at SetTime and adds one every period steps at Advance;
    // the spawners add theirs at the same steps, in the listeners' order.
    struct Spawner : StepListener
    {
        Spawner(Scenario& owner, int stepPeriod, std::uint32_t seed)
            : scenario(owner), period(stepPeriod), random(seed)
        {
        }
        void SetTime(double) override
        {
            // Picks from the world's own list, so the order in which bodies were added decides who
            // gets pushed. The cast holds because this scenario adds nothing but rigid bodies.
            const Array<CollisionProxy*>& all = scenario.world.GetBodies();
            auto* body =
                static_cast<RigidBody*>(all[static_cast<int>(random.NextUInt32() % all.GetQuantity())]);
            // Both numbers are drawn before the early return, so each call uses two and the random
            // sequence stays in step whatever the outcome. About one call in eight goes on to
            // push.
            if (random.NextUInt32() % 8 != 0)
                return;
            // Comes before the impulse because falling asleep had cleared the momentum and taken
            // the body out of its group. For a body already awake it does nothing.
            scenario.world.WakeUp(body);
            body->ApplyImpulse(Vector3f(0.1f, 0.0f, 0.0f), Vector3f(0.0f, 0.5f, 0.2f));
        }
        void Advance(double time) override
        {
            // Advance isn't called on silent steps, so this counts ordinary steps only.
            if (++steps % period != 0)
                return;
            // The three spawners place theirs at the same point in the same step, so the new
            // bodies differ in angular momentum and in their order. The group follows from the
            // step: 1 at step 50, 2 at step 100, and 0 at step 200.
            RigidBody* body = MakeBody(scenario.shape, 1.5f, Vector3f(static_cast<float>(time), 1.0f, 0.0f),
                                       steps / period % 4);
            body->angularMomentum = Vector3f(0.0f, static_cast<float>(random.NextUnit()), 0.0f);
            scenario.world.AddBody(body);
        }
        Scenario& scenario;
        int period;
        int steps = 0;
        RandomGenerator random;
    };

    // Declared before the world and so destroyed after it, because the bodies the world deletes at
    // its end refer to this shape.
    TestBoxShape shape{0.5f, 0.25f, 1.0f};
    PhysicsWorld world;
    std::vector<RigidBody*> bodies;
    std::unique_ptr<StepListener> listeners[3];
};

} // namespace

TEST(PhysicsWorld, WorldsBuiltAlikeStayBitIdenticalWhereverTheirListenersLive)
{
    Scenario first(false);
    Scenario second(true);
    const std::string initial = StateDigest(first.world);
    // Equal digests before the first step show that the allocation order has not affected the
    // setup.
    ASSERT_EQ(initial, StateDigest(second.world));
    int sleepingSeen = 0;
    // The multiples of 97 up to 1000 make ten silent steps, which leaves 990 counted ones. At one
    // body per 50 steps each of the three spawners adds 19, giving 12 + 57 = 69 bodies at the end.
    for (int step = 1; step <= 1000; ++step)
    {
        first.world.Step(step % 97 == 0); // now and then a silent step
        second.world.Step(step % 97 == 0);
        // Comparing after each step stops the run at the first step where the worlds differ, close
        // to the cause.
        ASSERT_EQ(StateDigest(first.world), StateDigest(second.world)) << "step " << step;
        for (RigidBody* body : first.bodies)
            sleepingSeen += body->sleeping ? 1 : 0;
    }
    // The run did what it was built for: bodies were added, slept and moved.
    EXPECT_EQ(first.world.GetBodies().GetQuantity(), 12 + 3 * 19);
    EXPECT_GT(sleepingSeen, 0);
    // The later digest is cut to the initial length, so that a longer string alone can't make the
    // two unequal.
    EXPECT_NE(StateDigest(first.world).substr(0, initial.size()), initial);
}

// The world's state digest sees every body's state record and flags and the
// step count: worlds alike agree, one changed bit anywhere tells them apart.
TEST(PhysicsWorld, TheStateDigestCoversEveryBodyAndTheStepCount)
{
    // Two worlds with equal bodies. The edits go to the last body of b, so a digest that stopped
    // early in the list would miss them.
    struct Pair
    {
        TestBoxShape shape{0.5f, 0.5f, 0.5f};
        PhysicsWorld a{Dt, 0.0f, GravityY, 0.0f};
        PhysicsWorld b{Dt, 0.0f, GravityY, 0.0f};
        RigidBody* lastA = nullptr;
        RigidBody* lastB = nullptr;
        Pair()
        {
            for (int i = 0; i < 3; ++i)
            {
                lastA = MakeBody(shape, 2.0f, Vector3f(static_cast<float>(i), 1.0f, 0.0f));
                lastB = MakeBody(shape, 2.0f, Vector3f(static_cast<float>(i), 1.0f, 0.0f));
                a.AddBody(lastA);
                b.AddBody(lastB);
            }
        }
    };
    auto digest = [](const PhysicsWorld& world) {
        unsigned char d[16];
        world.ComputeStateDigest(d);
        // The length is given explicitly, because a digest may contain zero bytes and would
        // otherwise be cut at the first.
        return std::string(reinterpret_cast<const char*>(d), 16);
    };
    const struct
    {
        const char* name;
        std::function<void(Pair&)> edit;
    } cases[] = {
        {"the last bit of a momentum",
         [](Pair& p) {
             // Copies the bits out and back with memcpy, which is the well-defined way to change a
             // float's representation, and flips just the lowest one.
             std::uint32_t bits;
             std::memcpy(&bits, &p.lastB->momentum.z, 4);
             bits ^= 1u;
             std::memcpy(&p.lastB->momentum.z, &bits, 4);
         }},
        {"a column of the rotation", [](Pair& p) { p.lastB->orientation(2, 1) = 1e-30f; }},
        {"the sleeping flag", [](Pair& p) { p.lastB->sleeping = true; }},
        {"the disabled flag", [](Pair& p) { p.lastB->disabled = true; }},
        {"the step count", [](Pair& p) { p.b.SetStepCount(p.b.GetStepCount() + 1); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pair p;
        p.a.Step(false);
        p.b.Step(false);
        // The worlds must agree before the edit, so that a difference afterwards can come from the
        // edit alone.
        ASSERT_EQ(digest(p.a), digest(p.b));
        // The flags are written directly, without moving the body between group and grid. No step
        // follows, so the lists are not used in that state.
        c.edit(p);
        EXPECT_NE(digest(p.a), digest(p.b));
    }
}

// Pinned: the digest is the MD5 of exactly these bytes, the step count, then
// per rigid body R column by column, position, P and L as little-endian
// floats and the sleeping and disabled flags; however it is computed, its
// values stay.
TEST(PhysicsWorld, TheStateDigestKeepsItsLayout)
{
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    PhysicsWorld world(Dt, 0.0f, GravityY, 0.0f);
    RigidBody* first = MakeBody(shape, 2.0f, Vector3f::ZERO);
    RigidBody* second = MakeBody(shape, 2.0f, Vector3f::ZERO);
    world.AddBody(first);
    world.AddBody(second);
    for (RigidBody* body : {first, second})
    {
        // Fills the matrix with 1 to 9 row by row, so a digest taken by rows differs from one
        // taken by columns, which reads 1, 4, 7, 2, 5, 8, 3, 6, 9. It is no rotation, which
        // doesn't matter as the world never steps.
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                body->orientation(row, column) = static_cast<float>(row * 3 + column + 1);
        }
    }
    first->position = Vector3f(1.5f, -2.25f, 3.0f);
    first->momentum = Vector3f(0.5f, -1.0f, 2.0f);
    first->angularMomentum = Vector3f(-0.125f, 4.0f, 8.0f);
    // The two bodies have opposite flags, so exchanging sleeping and disabled would change the
    // digest.
    first->sleeping = false;
    first->disabled = true;
    second->position = Vector3f(-7.0f, 0.75f, 1e-3f);
    // -0 equals 0 in a comparison and differs only in the sign bit, so the digest has to take the
    // raw bits.
    second->momentum = Vector3f(0.0f, -0.0f, 1e30f);
    second->angularMomentum = Vector3f(3.0f, -3.0f, 0.25f);
    second->sleeping = true;
    second->disabled = false;
    // Four different bytes, so the order in which the count's bytes are hashed shows in the
    // result.
    world.SetStepCount(0x01020304u);

    unsigned char digest[16];
    world.ComputeStateDigest(digest);
    std::string hex;
    for (unsigned char byte : digest)
    {
        // Two hex digits and the terminating zero. The width in %02x keeps the leading zero of
        // bytes below 16, so the text is always 32 characters long.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    EXPECT_EQ(hex, "ab69902e62e8002ff33f895fb475838a");
}
