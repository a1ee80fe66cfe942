/*
 * Solves a chain of joints step by step and holds the joints and goals it streams. An update first
 * refreshes the joints' world transforms in array order, then offers each joint single-axis steps;
 * every accepted step refreshes the joints from that one on, so the next step measures current
 * positions. The steps themselves weigh the goals held by each joint, while the goals array here
 * serves streaming and name searches. Loading has two phases: Load sizes the arrays and queues
 * link ids, and Link later takes the ids in the same order to fill the slots.
 */
#include "engine/scene/animation/IKController.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(IKController, "Fm3.IKController", Controller)
FM3_IMPLEMENT_FACTORY(IKController)

namespace
{

// Takes one id per slot, even for a link that ends up null, so the links after it stay aligned
// with what Load queued. An object of the wrong type is logged and leaves its slot null, which is
// why the loops over these arrays test each entry.
template <typename T>
void LinkAll(Stream& stream, StreamLink* record, Array<Pointer<T>>& items, const IKController* owner,
             const char* what)
{
    for (int i = 0; i < items.GetQuantity(); ++i)
    {
        Object* linked = stream.GetLinkedObject(record->GetNextId());
        items[i] = nullptr;
        if (linked && linked->IsKindOf(T::ClassType()))
            items[i] = static_cast<T*>(linked);
        else if (linked)
            Log::Error("IKController::Link %s: %s %d is a %s", owner->GetName().GetText(), what, i,
                       linked->GetType()->GetName());
    }
}

} // namespace

IKController::IKController()
    : iterations(0), reverseOrder(false), jointCount(0), joints(1, 1), goalCount(0), goals(1, 1),
      searching(false)
{
}

IKController::~IKController() = default;

IKJoint* IKController::GetJoint(int i) const
{
    return i >= 0 && i < joints.GetQuantity() ? joints[i].Get() : nullptr;
}

IKGoal* IKController::GetGoal(int i) const
{
    return i >= 0 && i < goals.GetQuantity() ? goals[i].Get() : nullptr;
}

// A joint's world transform is built from its parent's, so walking upwards through the array works
// only when parents stand before their children.
void IKController::UpdateWorldRTFrom(int first)
{
    for (int r = first; r < joints.GetQuantity(); ++r)
    {
        if (joints[r])
            joints[r]->UpdateWorldRT();
    }
}

bool IKController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    const int count = joints.GetQuantity();
    // The full transform, scale included, is needed only once: the steps change local rotation and
    // translation, so later refreshes leave the scale alone. Only joint objects are refreshed
    // here, so an effector has to be the object of one of the joints for its movement to be seen
    // by later steps.
    for (int r = 0; r < count; ++r)
    {
        if (joints[r])
            joints[r]->UpdateWorldSRT();
    }
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        for (int visit = 0; visit < count; ++visit)
        {
            // With three joints, visits 0, 1, 2 become joints 2, 1, 0 in reverse order. Only the
            // visiting order turns round; refreshes still run upwards.
            const int r = reverseOrder ? count - 1 - visit : visit;
            IKJoint* joint = joints[r];
            if (!joint)
                continue;
            for (int i = 0; i < 3; ++i)
            {
                if (joint->IsTranslationAllowed(i) && joint->UpdateLocalT(i))
                    UpdateWorldRTFrom(r);
            }
            for (int i = 0; i < 3; ++i)
            {
                if (joint->IsRotationAllowed(i) && joint->UpdateLocalR(i))
                    UpdateWorldRTFrom(r);
            }
        }
    }
    return true;
}

Object* IKController::FindObjectNamed(const String& objectName)
{
    // A nested call answers null, so the outer search simply goes on with its next joint or goal.
    if (searching)
        return nullptr;
    if (Object* found = Controller::FindObjectNamed(objectName))
        return found;
    searching = true;
    Object* found = nullptr;
    // A match ends the loops through their condition rather than by a return, so the flag is
    // cleared on that path too. Left set, it would make later searches find nothing.
    for (int i = 0; !found && i < joints.GetQuantity(); ++i)
    {
        if (joints[i])
            found = joints[i]->FindObjectNamed(objectName);
    }
    for (int i = 0; !found && i < goals.GetQuantity(); ++i)
    {
        if (goals[i])
            found = goals[i]->FindObjectNamed(objectName);
    }
    searching = false;
    return found;
}

void IKController::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    if (searching)
        return;
    Controller::CollectObjectsNamed(objectName, found);
    searching = true;
    for (int i = 0; i < joints.GetQuantity(); ++i)
    {
        if (joints[i])
            joints[i]->CollectObjectsNamed(objectName, found);
    }
    for (int i = 0; i < goals.GetQuantity(); ++i)
    {
        if (goals[i])
            goals[i]->CollectObjectsNamed(objectName, found);
    }
    searching = false;
}

void IKController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    int jointLinks = 0;
    int goalLinks = 0;
    std::int32_t loops = 0;
    if (!stream.ReadCount(jointLinks, 4) || !stream.ReadCount(goalLinks, 4) || !stream.ReadValue4(loops) ||
        !stream.ReadBool(reverseOrder))
        return;
    // Each link takes 4 bytes, so both lists together must fit in what is left before any array is
    // sized: 10 joints and 5 goals need 60 bytes, and with 59 left 15 > 14 fails the stream. The
    // 64-bit sum keeps two large counts from overflowing.
    if (std::int64_t(jointLinks) + goalLinks > stream.GetBytesLeft() / 4)
    {
        stream.Fail();
        return;
    }
    joints.RemoveAll();
    joints.SetQuantity(jointLinks);
    goals.RemoveAll();
    goals.SetQuantity(goalLinks);
    if (joints.GetQuantity() != jointLinks || goals.GetQuantity() != goalLinks)
    {
        stream.Fail();
        return;
    }
    // The counts are stored only once the arrays have the matching size, since Save and
    // GetStreamSize rely on them.
    jointCount = jointLinks;
    goalCount = goalLinks;
    iterations = loops;
    for (int i = 0; i < jointLinks + goalLinks; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        // Without a record the ids are still read, which keeps the stream position right for what
        // follows.
        if (record)
            record->AddId(id);
    }
}

void IKController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    LinkAll(stream, record, joints, this, "joint");
    LinkAll(stream, record, goals, this, "goal");
}

bool IKController::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Controller::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < joints.GetQuantity(); ++i)
    {
        if (joints[i])
            joints[i]->Register(stream, this, streamName);
    }
    for (int i = 0; i < goals.GetQuantity(); ++i)
    {
        if (goals[i])
            goals[i]->Register(stream, this, streamName);
    }
    return true;
}

void IKController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(jointCount));
    stream.WriteValue4(static_cast<std::int32_t>(goalCount));
    stream.WriteValue4(static_cast<std::int32_t>(iterations));
    stream.WriteBool(reverseOrder);
    for (int i = 0; i < jointCount; ++i)
        stream.WriteLink(GetJoint(i));
    for (int i = 0; i < goalCount; ++i)
        stream.WriteLink(GetGoal(i));
}

int IKController::GetMemorySize() const
{
    return Controller::GetMemorySize() + static_cast<int>(sizeof(IKController) - sizeof(Controller)) +
           joints.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<IKJoint>)) +
           goals.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<IKGoal>));
}

int IKController::GetStreamSize(const StreamFormatVersion& version) const
{
    // 13 is three int32 values and one flag byte; 5 joints and 2 goals add 28, giving 41.
    return Controller::GetStreamSize(version) + 13 + 4 * (jointCount + goalCount);
}

} // namespace Fm3
