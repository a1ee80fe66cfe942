/*
 * Turns a body's momenta into motion and keeps what is derived from its pose in step with it. A
 * full step moves the position by the momentum, turns the orientation by the angular momentum seen
 * through the world inverse inertia, then refreshes the transpose, the box and finally that
 * inertia. Snapshots let a tentative step be undone, contact impulses go out to the listeners in
 * the order they were added, and state records let one run be checked against another.
 */
#include "game/physics/body/RigidBody.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Maths.h"
#include "game/physics/body/ContactListener.h"
#include "game/physics/collision/CollisionShape.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

namespace
{

// pi as the float 4 atan(1), squared in single precision.
constexpr float PiSquared = Math::PI * Math::PI;
// The single-precision value of 0.03, compared in double.
constexpr double DeterminantTolerance = 0.029999999329447746;

// Writes the float's bits little-endian; returns the byte after them.
std::uint8_t* WriteFloat(std::uint8_t* bytes, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // For example 1.0f has the bits 0x3F800000 and is written as 00 00 80 3F, whatever the
    // machine's own byte order.
    for (int shift = 0; shift < 32; shift += 8)
        *bytes++ = static_cast<std::uint8_t>(bits >> shift);
    return bytes;
}

float ReadFloat(const std::uint8_t* bytes)
{
    // Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more
    // does not run into the sign of an int.
    const std::uint32_t bits =
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

Vector3f ReadVector(const std::uint8_t* bytes)
{
    return Vector3f(ReadFloat(bytes), ReadFloat(bytes + 4), ReadFloat(bytes + 8));
}

// The tolerance is exactly zero: any component that differs in value counts
// (+0 and -0 do not differ; a NaN differs from everything, itself included).
bool Differs(const Vector3f& a, const Vector3f& b)
{
    return a != b;
}

float Determinant(const Matrix3f& r)
{
    const float* m = r.entry;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Gram-Schmidt over the columns in the order 0, 1, 2.
void Orthonormalize(Matrix3f& r)
{
    Vector3f c0 = r.GetColumn(0);
    Vector3f c1 = r.GetColumn(1);
    Vector3f c2 = r.GetColumn(2);
    c0.Normalize();
    // c0 has unit length by now, so c1.Dot(c0) * c0 is the part of c1 along it. Column 0 keeps its
    // direction; the later columns take the correction.
    c1 = c1 - c1.Dot(c0) * c0;
    c1.Normalize();
    c2 = c2 - c2.Dot(c0) * c0 - c2.Dot(c1) * c1;
    c2.Normalize();
    r.SetColumn(0, c0);
    r.SetColumn(1, c1);
    r.SetColumn(2, c2);
}

} // namespace

RigidBody::RigidBody(CollisionShape* bodyShape, const Matrix3f& inertia, float bodyMass,
                     const Vector3f& bodyPosition, const Matrix3f& bodyOrientation, bool isFixed,
                     int bodyGroup)
    : CollisionProxy(RigidBodyKind, bodyShape), noTerrainCollision(false), tag(0), bodyInertia(inertia),
      mass(bodyMass), restitution(0.0f), friction(0.0f), staticThreshold(0.0f), linearDrag(0.0f),
      angularDrag(0.0f), orientation(bodyOrientation), position(bodyPosition), inverseMass(1.0f / bodyMass),
      sleepTimer(0.0f), group(bodyGroup < 0 ? 0 : (bodyGroup > 3 ? 3 : bodyGroup)), sleeping(false),
      fixed(isFixed), noBodyCollision(false), noGravity(false), neverSleep(false), disabled(false)
{
    // The transpose comes first because the world inverse inertia below is built from it.
    inverseOrientation = orientation.Transpose();
    bodyInverseInertia = bodyInertia.Inverse();
    worldInverseInertia = orientation * bodyInverseInertia * inverseOrientation;
    UpdateBounds();
}

RigidBody::~RigidBody() = default;

void RigidBody::SetInertia(const Matrix3f& inertia)
{
    bodyInertia = inertia;
    bodyInverseInertia = bodyInertia.Inverse();
    worldInverseInertia = orientation * bodyInverseInertia * inverseOrientation;
}

void RigidBody::UpdateBounds()
{
    if (!shape)
    {
        // Without a shape the body is a point.
        box[0] = box[3] = position.x;
        box[1] = box[4] = position.y;
        box[2] = box[5] = position.z;
        return;
    }
    shape->ComputeBounds(position, orientation, box);
}

void RigidBody::Integrate(float dt)
{
    IntegratePose(dt);
    // Only now, since it needs the new orientation and its transpose, while IntegratePose still
    // reads the inertia of the old pose.
    worldInverseInertia = orientation * bodyInverseInertia * inverseOrientation;
}

void RigidBody::IntegratePose(float dt)
{
    const Vector3f velocity = inverseMass * momentum;
    position += dt * velocity;

    const Vector3f omega = worldInverseInertia * angularMomentum;
    // The square of the angle turned in this step: 10 radians per second over 0.01 s is an angle
    // of 0.1, so s is 0.01. Comparing squares needs no root. At s = 0 both branches are skipped,
    // which keeps the division by length away from zero.
    const float s = omega.SquaredLength() * dt * dt;
    if (s > PiSquared)
    {
        // More than half a turn in one step: the spin is dropped, the
        // orientation kept.
        angularMomentum = Vector3f::ZERO;
    }
    else if (s > 0.0f)
    {
        const float length = omega.Length();
        const Vector3f axis = omega / length;
        const Matrix3f turn(axis, length * dt);
        // The turn multiplies from the left because omega and its axis are in world axes.
        orientation = turn * orientation;
        // A rotation has determinant 1, and rounding in repeated products drifts away from it. A
        // value of 1.02 is left alone; 1.04 exceeds the tolerance and the columns are made
        // orthonormal again.
        if (static_cast<double>(std::fabs(Determinant(orientation) - 1.0f)) > DeterminantTolerance)
            Orthonormalize(orientation);
    }
    // Done on every path, even when the spin was dropped, because the position may have moved.
    inverseOrientation = orientation.Transpose();
    UpdateBounds();
}

void RigidBody::AddContactListener(ContactListener* listener)
{
    if (!contactListeners)
        contactListeners = std::make_unique<Array<ContactListener*>>(2, 2);
    contactListeners->Append(listener);
}

void RigidBody::DeliverContactImpulse(RigidBody* other, const Vector3f& offset, const Vector3f& impulse,
                                      int id)
{
    if (!contactListeners)
        return;
    // The count is read again on each pass, so a listener added from within a call is still
    // reached by this loop.
    for (int i = 0; i < contactListeners->GetQuantity(); ++i)
        (*contactListeners)[i]->ApplyContactForce(*this, other, id, impulse, offset);
}

void RigidBody::NotifyContact(RigidBody* other, const Vector3f& offset, const Vector3f& impulse, int id)
{
    if (!contactListeners)
        return;
    for (int i = 0; i < contactListeners->GetQuantity(); ++i)
        (*contactListeners)[i]->OnContact(*this, other, offset, impulse, id);
}

void RigidBody::TakeSnapshot(BodySnapshot& snapshot)
{
    snapshot.body = this;
    snapshot.orientation = orientation;
    snapshot.position = position;
    snapshot.worldInverseInertia = worldInverseInertia;
    snapshot.inverseOrientation = inverseOrientation;
}

void RigidBody::RestoreSnapshot(const BodySnapshot& snapshot)
{
    // snapshot.body is not looked at: the caller must restore into the body the snapshot was taken
    // from.
    inverseOrientation = snapshot.inverseOrientation;
    position = snapshot.position;
    orientation = snapshot.orientation;
    worldInverseInertia = snapshot.worldInverseInertia;
}

void RigidBody::WriteState(std::uint8_t record[StateRecordSize]) const
{
    std::uint8_t* at = record;
    for (int column = 0; column < 3; ++column)
    {
        // The row runs fastest, so bytes 4 to 7 hold row 1 of column 0, not the next entry of the
        // row-major matrix.
        for (int row = 0; row < 3; ++row)
            at = WriteFloat(at, orientation(row, column));
    }
    const Vector3f* vectors[3] = {&position, &momentum, &angularMomentum};
    for (const Vector3f* v : vectors)
    {
        at = WriteFloat(at, v->x);
        at = WriteFloat(at, v->y);
        at = WriteFloat(at, v->z);
    }
}

void RigidBody::RecordState(ByteArray& bytes) const
{
    std::uint8_t record[StateRecordSize];
    WriteState(record);
    for (std::uint8_t byte : record)
        bytes.Append(byte);
}

void RigidBody::CompareState(const std::uint8_t record[StateRecordSize]) const
{
    // The nine floats of R fill bytes 0 to 35, so the position starts at 36, the momentum at 48
    // and the angular momentum at 60. These offsets must follow the order in WriteState.
    const Vector3f recorded[4] = {ReadVector(record), ReadVector(record + 36), ReadVector(record + 48),
                                  ReadVector(record + 60)};
    const Vector3f current[4] = {orientation.GetColumn(0), position, momentum, angularMomentum};
    for (int i = 0; i < 4; ++i)
    {
        if (Differs(current[i], recorded[i]))
        {
            Log::Error("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!");
            return;
        }
    }
}

void DisableCollision(RigidBody& a, RigidBody& b)
{
    // Listed both ways because ExcludesCollisionWith searches only its own proxy's list. Calling
    // this again for the same pair appends the entries again.
    a.AddNoCollision(&b);
    b.AddNoCollision(&a);
}

} // namespace Fm3
