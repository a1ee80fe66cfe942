/*
 * Stores the curves, rates and loop flag of a camera flight and streams them; it computes no
 * motion itself. Load puts three ids on the link record and Link takes them back as eye, target
 * and auxiliary, so Save has to write the links in that order.
 */
#include "engine/scene/camera/SplineCamera.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SplineCamera, "Fm3.SplineCamera", SceneObject)
FM3_IMPLEMENT_FACTORY(SplineCamera)

namespace
{

SegmentedCurvef* LinkedCurve(Stream& stream, StreamLink* record, const SplineCamera* owner)
{
    // Taking the id first keeps the following links in step even when this one is null or refused.
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    if (!linked)
        return nullptr;
    if (!linked->IsKindOf(SegmentedCurvef::ClassType()))
    {
        Log::Error("SplineCamera::Link %s: a link names a %s, no curve", owner->GetName().GetText(),
                   linked->GetType()->GetName());
        return nullptr;
    }
    return static_cast<SegmentedCurvef*>(linked);
}

} // namespace

// A rate of 1 covers the whole curve in one second, whatever its length.
SplineCamera::SplineCamera() : loop(false), eyeRate(1.0f), targetRate(1.0f)
{
}

SplineCamera::~SplineCamera() = default;

void SplineCamera::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    eyeCurve = nullptr;
    targetCurve = nullptr;
    auxiliaryCurve = nullptr;
    std::uint32_t ids[3] = {};
    // The record is tested last, so the ids are read, and the stream moves past them, even when
    // there is no record to keep them.
    if (!stream.ReadBool(loop) || !stream.ReadValue4(eyeRate) || !stream.ReadValue4(targetRate) ||
        !stream.ReadValues4(3, ids) || !record)
        return;
    for (std::uint32_t id : ids)
        record->AddId(id);
}

void SplineCamera::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    eyeCurve = LinkedCurve(stream, record, this);
    targetCurve = LinkedCurve(stream, record, this);
    // Held as a plain Object, so no type check is needed here, unlike the two curves.
    auxiliaryCurve = stream.GetLinkedObject(record->GetNextId());
}

bool SplineCamera::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (eyeCurve)
        eyeCurve->Register(stream, this, streamName);
    if (targetCurve)
        targetCurve->Register(stream, this, streamName);
    if (auxiliaryCurve)
        auxiliaryCurve->Register(stream, this, streamName);
    return true;
}

void SplineCamera::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteBool(loop);
    stream.WriteValue4(eyeRate);
    stream.WriteValue4(targetRate);
    stream.WriteLink(eyeCurve.Get());
    stream.WriteLink(targetCurve.Get());
    stream.WriteLink(auxiliaryCurve.Get());
}

int SplineCamera::GetMemorySize() const
{
    // The eye and target curves are counted in full; the auxiliary object adds only its pointer,
    // as part of this class's size.
    int size = SceneObject::GetMemorySize() + static_cast<int>(sizeof(SplineCamera) - sizeof(SceneObject));
    if (eyeCurve)
        size += eyeCurve->GetMemorySize();
    if (targetCurve)
        size += targetCurve->GetMemorySize();
    return size;
}

int SplineCamera::GetStreamSize(const StreamFormatVersion& version) const
{
    // One byte for loop, 8 for the two rates and 12 for the three links.
    return SceneObject::GetStreamSize(version) + 21;
}

} // namespace Fm3
