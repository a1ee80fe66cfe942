#pragma once

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/body/BodySnapshot.h"
#include "game/physics/body/CollisionProxy.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <cstdint>
#include <memory>

namespace Fm3
{

class CollisionShape;
class ContactListener;

// One solid part of a rig, a ragdoll or an attachment: a shape with mass,
// inertia, pose and momenta, integrated by the physics world. The state is
// kept as momenta; velocities are derived when needed. Everything is single
// precision, and every operation is written out in the order its arithmetic
// is done, so that a run re-simulated from its input gives the same bits
// (the build keeps fused multiply-add and fast-math off for this reason).
//
// The owner creates a body, sets material, drag, flags and tag, and hands it
// to PhysicsWorld::AddBody, which owns it from then on. Sleeping and waking
// are the world's (PutToSleep, WakeUp).
class RigidBody : public CollisionProxy
{
public:
    // Bytes of the state record: the three columns of R, then position, P
    // and L, 18 little-endian floats.
    static constexpr int StateRecordSize = 72;

    // Copies the arguments; momenta, material, drag and sleep timer zero;
    // tag 0; all flags clear but fixed; the inverses and the box computed.
    // A group outside 0 to 3 is taken as the nearest of them.
    RigidBody(CollisionShape* bodyShape, const Matrix3f& inertia, float bodyMass,
              const Vector3f& bodyPosition, const Matrix3f& bodyOrientation, bool isFixed, int bodyGroup);
    ~RigidBody() override;

    // Stores the inertia and recomputes both inverse inertias; mass unchanged.
    void SetInertia(const Matrix3f& inertia);
    // box = the shape's bounds at the current pose.
    void UpdateBounds();
    // One step of the pose from the momenta (see RigidBody.cpp).
    void Integrate(float dt);
    // Integrate without the world inverse inertia of the new pose: for the
    // world's tentative step, which puts the inertia of the step's start
    // back before anything reads it.
    void IntegratePose(float dt);
    // P += F dt; L += T dt.
    void ApplyForceImpulse(float dt)
    {
        momentum += dt * force;
        angularMomentum += dt * torque;
    }
    // P += J; L += r x J (r: offset of the point from the position, world axes).
    void ApplyImpulse(const Vector3f& offset, const Vector3f& impulse)
    {
        momentum += impulse;
        angularMomentum += offset.Cross(impulse);
    }
    // v + w x r.
    Vector3f GetPointVelocity(const Vector3f& offset) const
    {
        const Vector3f omega = worldInverseInertia * angularMomentum;
        return inverseMass * momentum + omega.Cross(offset);
    }
    // The inverse of the mass the body presents to an impulse along the unit
    // direction at offset.
    float GetInverseEffectiveMass(const Vector3f& offset, const Vector3f& direction) const
    {
        const Vector3f turn = (worldInverseInertia * offset.Cross(direction)).Cross(offset);
        return inverseMass + direction.Dot(turn);
    }

    void AddContactListener(ContactListener* listener);
    // ApplyContactForce of every listener in order.
    void DeliverContactImpulse(RigidBody* other, const Vector3f& offset, const Vector3f& impulse, int id);
    // OnContact of every listener in order.
    void NotifyContact(RigidBody* other, const Vector3f& offset, const Vector3f& impulse, int id);
    int GetContactListenerCount() const { return contactListeners ? contactListeners->GetQuantity() : 0; }

    void TakeSnapshot(BodySnapshot& snapshot);
    // Back to the snapshot's R, R^T, position and world inverse inertia; the
    // momenta and the (predicted) box stay.
    void RestoreSnapshot(const BodySnapshot& snapshot);

    // The 72-byte state record: R column by column, position, P and L, each
    // float as its bits little-endian.
    void WriteState(std::uint8_t record[StateRecordSize]) const;
    // Appends the state record.
    void RecordState(ByteArray& bytes) const;
    // Compares a state record with the current state: column 0 of R,
    // position, P and L, in that order; the first that differs at all writes
    // "!!!!!!PHYSICS ASYNCHRONOUS!!!!!!" as an error and ends the comparison.
    // Columns 1 and 2 are not compared.
    void CompareState(const std::uint8_t record[StateRecordSize]) const;

    bool noTerrainCollision;
    int tag;
    Matrix3f bodyInertia;
    float mass;
    float restitution;
    float friction;
    // Tangential speed at or below which the last contact passes stop sliding.
    float staticThreshold;
    // Quadratic drag coefficients.
    float linearDrag;
    float angularDrag;
    // Body to world, row-major: world point = R * body point + position.
    Matrix3f orientation;
    // Of the centre of mass.
    Vector3f position;
    Vector3f momentum;
    Vector3f angularMomentum; // world frame
    // Accumulators, rebuilt every step.
    Vector3f force;
    Vector3f torque;
    // R * body inverse inertia * R^T.
    Matrix3f worldInverseInertia;
    Matrix3f inverseOrientation;
    Matrix3f bodyInverseInertia;
    float inverseMass;
    float sleepTimer;
    // Which of the world's four group lists the awake body belongs to.
    int group;
    bool sleeping;
    bool fixed;
    // Collides only with the terrain and with sleeping bodies.
    bool noBodyCollision;
    bool noGravity;
    bool neverSleep;
    // Left out of every per-body item of the world's step.
    bool disabled;
    // The terrain leaf of the body's last probe and its range, kept from
    // step to step: a body mostly stays over the same leaf.
    TerrainQuadtree::LeafRange terrainLeaf;

private:
    // Not owned; null until the first listener.
    std::unique_ptr<Array<ContactListener*>> contactListeners;
};

// Puts a and b into each other's no-collision lists: the grids never report
// the pair.
void DisableCollision(RigidBody& a, RigidBody& b);

} // namespace Fm3
