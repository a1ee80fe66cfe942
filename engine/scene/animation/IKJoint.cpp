/*
 * Finds the best movement of one object along or about a single axis so that its goals' effectors
 * come nearer to their targets. Both step methods follow the same path: sum over the usable goals,
 * solve for the best amount in closed form, clamp it, predict the new error and store the local
 * transform only if the error drops. They read world transforms, so these must be current on
 * entry, and after a true result the caller has to run UpdateWorldRT on this joint and those below
 * it. The remaining methods search, register and stream the joint with its object and goals.
 */
#include "engine/scene/animation/IKJoint.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/graph/Spatial.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(IKJoint, "Fm3.IKJoint", SceneObject)
FM3_IMPLEMENT_FACTORY(IKJoint)

namespace
{

// A goal that can be measured: both ends present.
bool Usable(const IKGoal* goal)
{
    return goal && goal->GetTarget() && goal->GetEffector();
}

// Returns a reference into the vector, so writing through it changes the caller's copy. Any index
// other than 0 or 1 selects z.
float& Component(Vector3f& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

} // namespace

IKJoint::IKJoint()
    : allowTranslation{false, false, false}, minTranslation{-FLT_MAX, -FLT_MAX, -FLT_MAX},
      maxTranslation{FLT_MAX, FLT_MAX, FLT_MAX}, allowRotation{false, false, false},
      minRotation{-Math::PI, -Math::PI, -Math::PI}, maxRotation{Math::PI, Math::PI, Math::PI},
      object(nullptr), goalCount(0), goals(1, 1)
{
}

IKJoint::~IKJoint() = default;

IKGoal* IKJoint::GetGoal(int i) const
{
    return i >= 0 && i < goals.GetQuantity() ? goals[i].Get() : nullptr;
}

// These are the directions, in world space, in which the object's local translation components
// move it.
Vector3f IKJoint::GetAxis(int i) const
{
    const Spatial* parent = object ? object->GetParent() : nullptr;
    if (parent)
        return parent->world.GetRotate().GetColumn(i);
    return i == 0 ? Vector3f::UNIT_X : (i == 1 ? Vector3f::UNIT_Y : Vector3f::UNIT_Z);
}

// Reads the parent's world transform as it stands, so the parent has to be updated first.
void IKJoint::UpdateWorldSRT()
{
    if (!object)
        return;
    if (const Spatial* parent = object->GetParent())
        object->world.Product(parent->world, object->local);
    else
        object->world = object->local;
}

void IKJoint::UpdateWorldRT()
{
    if (!object)
        return;
    if (const Spatial* parent = object->GetParent())
    {
        object->world.SetRotate(parent->world.GetRotate() * object->local.GetRotate());
        // The local translation goes through the parent's whole transform, so the parent's scale
        // still affects the position although this object's world scale is not rewritten.
        object->world.SetTranslate(parent->world.ApplyForward(object->local.GetTranslate()));
    }
    else
    {
        object->world.SetRotate(object->local.GetRotate());
        object->world.SetTranslate(object->local.GetTranslate());
    }
}

// Minimizes the weighted sum of squared gaps left after moving by t along the unit axis, which
// gives t = sum(w * axis.d) / sum(w). A goal of weight 1 with a gap of 4 along the axis and one of
// weight 3 with no gap give t = 4 / 4 = 1. The unweighted error then falls from 16 to 9 + 1 = 10,
// so the step is kept.
bool IKJoint::UpdateLocalT(int i)
{
    if (!object || i < 0 || i > 2)
        return false;
    const Vector3f axis = GetAxis(i);
    float oldError = 0.0f;
    float numerator = 0.0f;
    float weightSum = 0.0f;
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        const IKGoal* goal = goals[g];
        if (!Usable(goal))
            continue;
        const Vector3f d = goal->GetTargetPosition() - goal->GetEffectorPosition();
        // Errors are summed without weights; the weights steer the size of the step but not the
        // test that accepts it.
        oldError += d.SquaredLength();
        numerator += goal->GetWeight() * axis.Dot(d);
        weightSum += goal->GetWeight();
    }
    // Stops before dividing by a vanishing sum, as when no goal is usable. Written as a negated
    // comparison, it also turns away NaN.
    if (!(std::fabs(weightSum) > Math::ZERO_TOLERANCE))
        return false;

    float t = numerator / weightSum;
    Vector3f translation = object->local.GetTranslate();
    // Refers to the local copy; the object keeps its old translation until the step is accepted.
    float& component = Component(translation, i);
    const float x = component;
    const float desired = x + t;
    // When a limit cuts the step short, t becomes the distance really travelled: from x = 2 with t
    // = 5 and a maximum of 4, t becomes 2.
    if (desired <= minTranslation[i])
    {
        t = minTranslation[i] - x;
        component = minTranslation[i];
    }
    else if (desired >= maxTranslation[i])
    {
        t = maxTranslation[i] - x;
        component = maxTranslation[i];
    }
    else
    {
        component = desired;
    }

    // The effectors move as far as the object does: t along the axis, times
    // the parent's scale.
    Vector3f shift = t * axis;
    // Subtracting two mapped points cancels the parent's translation and leaves only the rotated
    // and scaled movement.
    if (const Spatial* parent = object->GetParent())
        shift = parent->world.ApplyForward(translation) -
                parent->world.ApplyForward(object->local.GetTranslate());
    float newError = 0.0f;
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        const IKGoal* goal = goals[g];
        if (!Usable(goal))
            continue;
        const Vector3f moved = goal->GetEffectorPosition() + shift;
        newError += (goal->GetTargetPosition() - moved).SquaredLength();
    }
    // An equal error counts as no gain, so a step clamped to nothing answers false and spares the
    // caller a refresh. NaN is rejected too.
    if (!(newError < oldError))
        return false;
    object->local.SetTranslate(translation);
    return true;
}

// Turning e about the unit axis gives a fixed part plus cos(angle) * -w plus sin(angle) * v. The
// weighted squared error is therefore smallest where the sum of toTarget dotted with the turned e
// is largest, at atan2(numerator, denominator). With axis z, e = (1, 0, 0) and toTarget = (0, 1,
// 0), v is (0, 1, 0) and w is (-1, 0, 0), so the sums are 1 and 0 and the angle is pi / 2.
bool IKJoint::UpdateLocalR(int i)
{
    if (!object || i < 0 || i > 2)
        return false;
    const Vector3f axis = GetAxis(i);
    const Vector3f pivot = object->world.GetTranslate();
    float oldError = 0.0f;
    float numerator = 0.0f;
    float denominator = 0.0f;
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        const IKGoal* goal = goals[g];
        if (!Usable(goal))
            continue;
        const Vector3f effector = goal->GetEffectorPosition();
        const Vector3f target = goal->GetTargetPosition();
        const Vector3f e = effector - pivot;
        const Vector3f toTarget = target - pivot;
        oldError += (target - effector).SquaredLength();
        const Vector3f v = axis.Cross(e);
        const Vector3f w = axis.Cross(v);
        numerator += goal->GetWeight() * toTarget.Dot(v);
        denominator -= goal->GetWeight() * toTarget.Dot(w);
    }
    // With both sums near zero no angle is better than another, for example when the effector lies
    // on the axis or no goal is usable.
    if (!(numerator * numerator + denominator * denominator > Math::ZERO_TOLERANCE))
        return false;

    const float angle = std::atan2(numerator, denominator);
    float z = 0.0f, y = 0.0f, x = 0.0f;
    object->local.GetRotate().ToEulerAnglesZYX(z, y, x);
    // Reordered to x, y, z so that index i picks the same axis here as in the limit arrays.
    float euler[3] = {x, y, z};
    const float desired = euler[i] + angle;
    // The sum is compared as it is, without wrapping: 3.0 + 0.5 = 3.5 is held at pi under the
    // default limits.
    if (desired <= minRotation[i])
    {
        euler[i] = minRotation[i];
    }
    else if (desired >= maxRotation[i])
    {
        euler[i] = maxRotation[i];
    }
    else
    {
        euler[i] = desired;
    }

    // The turn the new angles make in the world. Changing z turns about the
    // parent's z axis; changing x or y turns about an axis between, so the
    // effectors are moved by the turn that is applied, not by one about U.
    Matrix3f rotation;
    rotation.FromEulerAnglesZYX(euler[2], euler[1], euler[0]);
    const Spatial* parent = object->GetParent();
    const Matrix3f parentRotation = parent ? parent->world.GetRotate() : Matrix3f::IDENTITY;
    // This is the new world rotation times the inverse of the old one; the transposes serve as
    // inverses because the matrices are pure rotations.
    const Matrix3f turn =
        parentRotation * rotation * object->local.GetRotate().Transpose() * parentRotation.Transpose();
    float newError = 0.0f;
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        const IKGoal* goal = goals[g];
        if (!Usable(goal))
            continue;
        // The object's own position stays put under a local rotation, so the offset from the pivot
        // is what turns.
        const Vector3f moved = pivot + turn * (goal->GetEffectorPosition() - pivot);
        newError += (goal->GetTargetPosition() - moved).SquaredLength();
    }
    if (!(newError < oldError))
        return false;
    // Only the local rotation is written; the world transform stays old until the caller refreshes
    // it.
    object->local.SetRotate(rotation);
    return true;
}

// Looks at the joint itself, then its object, then the goals in order, and stops at the first
// match.
Object* IKJoint::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    if (object)
    {
        if (Object* found = object->FindObjectNamed(objectName))
            return found;
    }
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        if (!goals[g])
            continue;
        if (Object* found = goals[g]->FindObjectNamed(objectName))
            return found;
    }
    return nullptr;
}

void IKJoint::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    if (object)
        object->CollectObjectsNamed(objectName, found);
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        if (goals[g])
            goals[g]->CollectObjectsNamed(objectName, found);
    }
}

void IKJoint::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    std::uint32_t objectId = 0;
    if (!stream.ReadBools(3, allowTranslation) || !stream.ReadValues4(3, minTranslation) ||
        !stream.ReadValues4(3, maxTranslation) || !stream.ReadBools(3, allowRotation) ||
        !stream.ReadValues4(3, minRotation) || !stream.ReadValues4(3, maxRotation) ||
        !stream.ReadCount(count, 4) || !stream.ReadValue4(objectId))
        return;
    goals.RemoveAll();
    goals.SetQuantity(count);
    // The array may not have reached the requested size; failing here keeps the goal count from
    // disagreeing with it.
    if (goals.GetQuantity() != count)
    {
        stream.Fail();
        return;
    }
    goalCount = count;
    // The object's id is queued ahead of the goal ids, the order in which Link takes them.
    if (record)
        record->AddId(objectId);
    for (int g = 0; g < count; ++g)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
}

void IKJoint::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    // Cleared first, so a missing or mistyped link leaves no object, and the update and step
    // methods then do nothing.
    object = nullptr;
    if (linked && linked->IsKindOf(Spatial::ClassType()))
        object = static_cast<Spatial*>(linked);
    else if (linked)
        Log::Error("IKJoint::Link %s: the object is a %s, no spatial object", GetName().GetText(),
                   linked->GetType()->GetName());
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        linked = stream.GetLinkedObject(record->GetNextId());
        goals[g] = nullptr;
        if (linked && linked->IsKindOf(IKGoal::ClassType()))
            goals[g] = static_cast<IKGoal*>(linked);
        else if (linked)
            Log::Error("IKJoint::Link %s: goal %d is a %s, no goal", GetName().GetText(), g,
                       linked->GetType()->GetName());
    }
}

bool IKJoint::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (object)
        object->Register(stream, this, streamName);
    for (int g = 0; g < goals.GetQuantity(); ++g)
    {
        if (goals[g])
            goals[g]->Register(stream, this, streamName);
    }
    return true;
}

void IKJoint::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBools(3, allowTranslation);
    stream.WriteValues4(3, minTranslation);
    stream.WriteValues4(3, maxTranslation);
    stream.WriteBools(3, allowRotation);
    stream.WriteValues4(3, minRotation);
    stream.WriteValues4(3, maxRotation);
    stream.WriteValue4(static_cast<std::int32_t>(goalCount));
    stream.WriteLink(object);
    // GetGoal answers null outside the array, so the number of links written matches the count
    // saved above.
    for (int g = 0; g < goalCount; ++g)
        stream.WriteLink(GetGoal(g));
}

int IKJoint::GetMemorySize() const
{
    // Counts the slots the array has room for, not the goals they refer to.
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(IKJoint) - sizeof(SceneObject)) +
           goals.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<IKGoal>));
}

int IKJoint::GetStreamSize(const StreamFormatVersion& version) const
{
    // 62 is 6 flag bytes, 48 bytes for twelve limit floats, 4 for the goal count and 4 for the
    // object link; two goals make it 70.
    return SceneObject::GetStreamSize(version) + 62 + 4 * goalCount;
}

} // namespace Fm3
