#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/body/BodySnapshot.h"
#include "game/physics/broadphase/ArrivalPairs.h"
#include "game/physics/broadphase/SpatialHashGrid.h"
#include "game/physics/collision/Contact.h"
#include "game/physics/world/StepListenerSet.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

class CollisionProxy;
class PhysicsJoint;
class RigidBody;
class StepListener;
class TerrainQuadtree;

// The rigid-body simulation of one skier, advanced in fixed steps of dt.
//
// A run is reproduced by giving a world the same bodies, terrain and input at
// the same step counts, and the replay check compares body states bit for
// bit. So the world makes no decision from the clock, from randomness or from
// memory addresses: its lists are arrays processed in a fixed order (the
// awake bodies group by group, each list in its current order), the step
// listeners are called in the order they were inserted, removals move the
// last element into the freed place exactly as written, and all body state is
// single precision with the arithmetic written out in order. The only clock
// reading (the two laps of the step line) goes to the log alone; randomness,
// where a simulation needs it, comes from a RandomGenerator seeded from the
// run, never from the C library's generator.
//
// Invariants: every body and proxy is in the all-bodies list; a fixed body
// is in the static grid and in no group list; a sleeping body is in the
// sleeping grid and in no group list; an awake dynamic body is in the list of
// its group. A joint is in the active list exactly while its active flag is
// set. Scratch, contact and snapshot arrays are cleared and refilled, never
// shrunk, so a running world stops allocating once they have grown.
class PhysicsWorld
{
public:
    // Step dt (the skier gives 0.01) and gravity; t0 and the step count 0.
    PhysicsWorld(float stepTime, float gx, float gy, float gz);
    // Deletes the bodies, proxies and joints; terrains and step listeners
    // belong to others.
    ~PhysicsWorld();

    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Takes the body over: a fixed body goes into the static grid, a sleeping
    // one into the sleeping grid, any other into its group list.
    void AddBody(RigidBody* body);
    // Takes a custom-collider proxy over and puts it into the static grid.
    void AddStaticProxy(CollisionProxy* proxy);
    // Takes the body out of every list and grid and deletes it. Joints and
    // no-collision entries that refer to it are the caller's to remove first.
    void RemoveBody(CollisionProxy* body);
    // Moves the body to another group (clamped to 0 to 3); an awake dynamic
    // body leaves its group list (the last body takes its place) and joins
    // the end of the new one.
    void SetBodyGroup(RigidBody* body, int group);

    // Takes the joint over and makes it active; none of its operations run.
    void AddJoint(PhysicsJoint* joint);
    // Makes an inactive joint active again; an enabled joint applies its
    // forces and prepares its solve at once.
    void EnableJoint(PhysicsJoint* joint);
    void DisableJoint(PhysicsJoint* joint);
    // Takes the joint out of both lists and deletes it.
    void RemoveJoint(PhysicsJoint* joint);

    // The steps still to run to reach time: trunc((time - t0) / dt) less the
    // step count, and 0 when that is negative or not a step count at all.
    std::uint32_t GetStepsUntil(double time) const;
    // One fixed step; a silent one neither counts nor calls the listeners.
    void Step(bool silent);

    void WakeUp(RigidBody* body);
    // Puts the awake body in slot index of its group list to sleep.
    void PutToSleep(RigidBody* body, int index);

    // The collision pass over the awake bodies: mode 0 empties the contact
    // array and records the contacts of the current poses; mode 1 corrects
    // the deepest penetration of each body and pair at once and records
    // nothing. Every body of groups 0 to 2 probes every terrain; then the
    // dynamic grid is refilled group by group, and each body of groups 1
    // and 2 is tested against the sleeping bodies (every contact), its
    // earlier awake neighbours and the static proxies (the deepest contact
    // of each pair). Group 0 bodies only serve as partners; group 3 bodies
    // take part in nothing.
    void DetectCollisions(int mode);
    // The body's mesh vertices and one sample a third along each edge
    // against the terrain. Mode 0 records a contact per penetrating vertex
    // and per edge whose sample penetrates; mode 1 corrects the deepest.
    void CollideWithTerrain(RigidBody* body, TerrainQuadtree* terrain, int mode);
    // The moving body's mesh vertices and edge samples against the lookup
    // grid of each candidate's shape, in the candidates' order; a custom
    // collider is told to collide instead. Not deepest-only: every vertex
    // inside is recorded, whatever its re-measured depth, and the deepest
    // penetrating sample of each edge. Deepest-only (forced in mode 1): the
    // one deepest point of the pair, recorded or, in mode 1, corrected.
    void CollideWithBodies(RigidBody* moving, const Array<CollisionProxy*>& found, int mode,
                           bool deepestOnly);
    // Appends the contact, unless its depth is not finite (a body that blew
    // up): the contact sort needs ordered depths.
    void RecordContact(const Contact& contact);
    // One pass over the contacts in array order: pass 0 with restitution,
    // pass 1 without and with the static friction that stops slow sliding.
    // The normal impulse goes to A through A's contact listeners only.
    void SolveContacts(int pass);
    // Moves a penetrating body out along the contact normal by at most
    // 0.008, sharing the move with an awake partner; momenta stay.
    void CorrectPenetration(const Contact& contact);

    // The world time of a step count: t0 + dt * count, the float dt and the
    // unsigned count widened to double before they are multiplied.
    double GetTimeOfStep(std::uint32_t count) const;
    // The MD5 of the whole world's body states: the step count, then for
    // every rigid body of the all-bodies list in order its state record and
    // its sleeping and disabled flags. Two runs that replay alike agree on
    // it after every step.
    void ComputeStateDigest(unsigned char digest[16]) const;

    StepListenerSet& GetStepListeners() { return stepListeners; }
    Array<TerrainQuadtree*>& GetTerrains() { return terrains; }
    const Array<CollisionProxy*>& GetBodies() const { return bodies; }
    const Array<RigidBody*>& GetGroup(int group) const { return groups[ClampGroup(group)]; }
    const Array<PhysicsJoint*>& GetActiveJoints() const { return activeJoints; }
    const Array<PhysicsJoint*>& GetJoints() const { return joints; }
    // The contacts of the last pass in mode 0, deepest first once a step
    // has sorted them.
    const Array<Contact>& GetContacts() const { return contacts; }
    Array<Contact>& GetContacts() { return contacts; }
    const Array<BodySnapshot>& GetSnapshots() const { return snapshots; }
    SpatialHashGrid& GetStaticGrid() { return staticGrid; }
    SpatialHashGrid& GetSleepingGrid() { return sleepingGrid; }
    SpatialHashGrid& GetDynamicGrid() { return dynamicGrid; }

    const Vector3f& GetGravity() const { return gravity; }
    float GetStepTime() const { return dt; }
    float GetInverseStepTime() const { return inverseDt; }
    double GetStartTime() const { return startTime; }
    void SetStartTime(double time) { startTime = time; }
    std::uint32_t GetStepCount() const { return stepCount; }
    void SetStepCount(std::uint32_t count) { stepCount = count; }
    // Whether the step under way is silent.
    bool IsSilent() const { return silent; }
    // The largest velocity change of the current solver pass (diagnostic).
    float GetMaxChange() const { return maxChange; }
    void SetMaxChange(float change) { maxChange = change; }

private:
    static int ClampGroup(int group) { return group < 0 ? 0 : (group > 3 ? 3 : group); }
    Array<RigidBody*>& GroupOf(const RigidBody* body);

    // Calls op on every body of the four group lists whose disabled flag is
    // clear, group 0 first, each list in order.
    template <typename Op>
    void ForEachEnabledBody(Op op);
    // Calls op on every enabled joint of the active list, reading the list's
    // length again after each call.
    template <typename Op>
    void ForEachEnabledJoint(Op op);

    // One solver iteration of every enabled joint, as ForEachEnabledJoint
    // calls them.
    void SolveJoints(int iteration, int count);
    // Gravity and drag of one body.
    void ComputeForces(RigidBody& body) const;
    void UpdateSleep();
    void AdvanceListeners(double time);
    void WriteStepLine(double stepSeconds, double detectionSeconds);

    Array<TerrainQuadtree*> terrains;
    Array<CollisionProxy*> bodies;
    Array<RigidBody*> groups[4];
    Array<PhysicsJoint*> activeJoints;
    Array<PhysicsJoint*> joints;
    StepListenerSet stepListeners;
    Vector3f gravity;
    bool silent;
    // The world's own lap timer: slot 0 times the step, slot 1 the detection.
    PerformanceTimer timer;
    double premans;
    double postmans;
    float dt;
    float inverseDt;
    double startTime;
    std::uint32_t stepCount;
    SpatialHashGrid staticGrid;
    SpatialHashGrid sleepingGrid;
    SpatialHashGrid dynamicGrid;
    // The awake bodies' pairs of a collision pass, on the dynamic grid when
    // they are many or far apart.
    ArrivalPairs awakePairs;
    // The static grid's walks of the last pass, by the order of the bodies
    // that asked.
    std::vector<SpatialHashGrid::KeptWalk> staticWalks;
    float maxChange;
    Array<CollisionProxy*> candidates;
    Array<Vector3f> scratchPoints;
    Array<Contact> contacts;
    Array<BodySnapshot> snapshots;
    // The listeners as they were when the step's Advance calls began.
    Array<StepListener*> advancing;
};

} // namespace Fm3
