/*
 * Ties two spatial objects together, a target and an effector, and gives their world positions and
 * a weight to the joints that solve for them. Both references stay null until Link resolves the
 * two ids that Load queued. Searches, registration and saving visit the target before the
 * effector.
 */
#include "engine/scene/animation/IKGoal.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/graph/Spatial.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(IKGoal, "Fm3.IKGoal", SceneObject)
FM3_IMPLEMENT_FACTORY(IKGoal)

namespace
{

// Consumes one queued id whether or not it resolves to a usable object, so a bad target link does
// not shift the effector link. A null result means no link or a logged type mismatch.
Spatial* LinkedSpatial(Stream& stream, StreamLink* record, const IKGoal* goal)
{
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    if (!linked)
        return nullptr;
    if (!linked->IsKindOf(Spatial::ClassType()))
    {
        Log::Error("IKGoal::Link %s: a link names a %s, no spatial object", goal->GetName().GetText(),
                   linked->GetType()->GetName());
        return nullptr;
    }
    return static_cast<Spatial*>(linked);
}

} // namespace

IKGoal::IKGoal() : weight(1.0f)
{
}

IKGoal::~IKGoal() = default;

Vector3f IKGoal::GetTargetPosition() const
{
    // The zero vector also stands for a missing target, so callers that must tell the two apart
    // check GetTarget first, as the joint steps do.
    return target ? target->world.GetTranslate() : Vector3f::ZERO;
}

Vector3f IKGoal::GetEffectorPosition() const
{
    return effector ? effector->world.GetTranslate() : Vector3f::ZERO;
}

Object* IKGoal::FindObjectNamed(const String& objectName)
{
    if (Object* found = SceneObject::FindObjectNamed(objectName))
        return found;
    if (target)
    {
        if (Object* found = target->FindObjectNamed(objectName))
            return found;
    }
    return effector ? effector->FindObjectNamed(objectName) : nullptr;
}

void IKGoal::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    SceneObject::CollectObjectsNamed(objectName, found);
    if (target)
        target->CollectObjectsNamed(objectName, found);
    if (effector)
        effector->CollectObjectsNamed(objectName, found);
}

void IKGoal::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    std::uint32_t ids[2] = {};
    if (!stream.ReadValue4(weight) || !stream.ReadValues4(2, ids) || !record)
        return;
    // Target first, then effector: Link takes them back in this order, and Save writes them so.
    record->AddId(ids[0]);
    record->AddId(ids[1]);
}

void IKGoal::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    // The base part has already taken its own ids by now; resolving these two earlier would pair
    // them with the wrong objects.
    target = LinkedSpatial(stream, record, this);
    effector = LinkedSpatial(stream, record, this);
}

bool IKGoal::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (target)
        target->Register(stream, this, streamName);
    if (effector)
        effector->Register(stream, this, streamName);
    return true;
}

void IKGoal::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(weight);
    stream.WriteLink(target.Get());
    stream.WriteLink(effector.Get());
}

int IKGoal::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(IKGoal) - sizeof(SceneObject));
}

int IKGoal::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes of weight and two links of four bytes each.
    return SceneObject::GetStreamSize(version) + 12;
}

} // namespace Fm3
