/*
 * Holds one placed replay camera's settings and carries them through the stream. Load reads the
 * values in the order Save writes them and puts the two curve ids on the link record; Link later
 * takes the ids back in that order and turns them into pointers. A change to the layout therefore
 * has to be made in Load, Save and GetStreamSize together.
 */
#include "engine/scene/camera/ReplayCamera.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/MathsStream.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ReplayCamera, "Fm3.ReplayCamera", SceneObject)
FM3_IMPLEMENT_FACTORY(ReplayCamera)

namespace
{

constexpr int FloatCount = 9;

// The curve a link names; null (with an error line) for an object of
// another kind.
SegmentedCurvef* LinkedCurve(Stream& stream, StreamLink* record, const Object* owner)
{
    // The id is taken before any check, so a null or refused link still uses up its place and the
    // next call gets the id after it.
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    if (!linked)
        return nullptr;
    if (!linked->IsKindOf(SegmentedCurvef::ClassType()))
    {
        Log::Error("%s::Link %s: a link names a %s, no curve", owner->GetType()->GetName(),
                   owner->GetName().GetText(), linked->GetType()->GetName());
        return nullptr;
    }
    return static_cast<SegmentedCurvef*>(linked);
}

} // namespace

// Only the diagonal of the placement is written here; the other entries are left as Matrix4f's
// constructor made them. With an identity placement the camera stands at the origin and looks
// along (0, 0, -1).
ReplayCamera::ReplayCamera()
    : startSpeed(0.0f), maxAcceleration(0.0f), brakeDeceleration(0.0f), startFieldOfView(90.0f),
      fieldOfView(90.0f), zoomFactor(1.0f), maxLookAcceleration(1.0f), maxFieldOfViewSpeed(1.0f), roll(0.0f),
      priority(1), lookMode(LookAlongPlacement), tag(1)
{
    for (int i = 0; i < 4; ++i)
        placement(i, i) = 1.0f;
}

ReplayCamera::~ReplayCamera() = default;

Vector3f ReplayCamera::GetPlacementPosition() const
{
    return Vector3f(placement(0, 3), placement(1, 3), placement(2, 3));
}

Vector3f ReplayCamera::GetPlacementBackward() const
{
    return Vector3f(placement(0, 2), placement(1, 2), placement(2, 2));
}

void ReplayCamera::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    // Dropped before reading, so that an object loaded again holds no former curve until Link sets
    // the new ones.
    guideCurve = nullptr;
    cameraCurve = nullptr;
    float values[FloatCount] = {};
    std::int32_t integers[3] = {};
    std::uint32_t ids[2] = {};
    if (!stream.ReadValues4(16, placement.entry) || !ReadVector3f(stream, activationBox.center))
        return;
    for (int i = 0; i < 3; ++i)
    {
        if (!ReadVector3f(stream, activationBox.axis[i]) || !stream.ReadValue4(activationBox.extent[i]))
            return;
    }
    // The scalars go through local arrays and are copied only after all three reads succeed, so a
    // failure here leaves those members as they were. The placement and the box are read in place
    // and have changed by then.
    if (!stream.ReadValues4(FloatCount, values) || !stream.ReadValues4(3, integers) ||
        !stream.ReadValues4(2, ids))
        return;
    startSpeed = values[0];
    maxAcceleration = values[1];
    brakeDeceleration = values[2];
    startFieldOfView = values[3];
    fieldOfView = values[4];
    zoomFactor = values[5];
    maxLookAcceleration = values[6];
    maxFieldOfViewSpeed = values[7];
    roll = values[8];
    priority = integers[0];
    lookMode = integers[1];
    tag = integers[2];
    if (record)
    {
        record->AddId(ids[0]);
        record->AddId(ids[1]);
    }
}

void ReplayCamera::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    guideCurve = LinkedCurve(stream, record, this);
    cameraCurve = LinkedCurve(stream, record, this);
}

bool ReplayCamera::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the base part answers false the curves are not passed on either. The curves' own
    // answers do not change the result.
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (guideCurve)
        guideCurve->Register(stream, this, streamName);
    if (cameraCurve)
        cameraCurve->Register(stream, this, streamName);
    return true;
}

void ReplayCamera::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValues4(16, placement.entry);
    WriteVector3f(stream, activationBox.center);
    for (int i = 0; i < 3; ++i)
    {
        WriteVector3f(stream, activationBox.axis[i]);
        stream.WriteValue4(activationBox.extent[i]);
    }
    // The place in this list is the index Load reads by: startSpeed is values[0], roll is
    // values[8].
    const float floats[FloatCount] = {startSpeed,          maxAcceleration,     brakeDeceleration,
                                      startFieldOfView,    fieldOfView,         zoomFactor,
                                      maxLookAcceleration, maxFieldOfViewSpeed, roll};
    stream.WriteValues4(FloatCount, floats);
    const std::int32_t integers[3] = {priority, lookMode, tag};
    stream.WriteValues4(3, integers);
    stream.WriteLink(guideCurve.Get());
    stream.WriteLink(cameraCurve.Get());
}

int ReplayCamera::GetMemorySize() const
{
    // Adds only what this class has beyond SceneObject, then each curve in full; a curve set as
    // both guide and rail counts twice.
    int size = SceneObject::GetMemorySize() + static_cast<int>(sizeof(ReplayCamera) - sizeof(SceneObject));
    if (guideCurve)
        size += guideCurve->GetMemorySize();
    if (cameraCurve)
        size += cameraCurve->GetMemorySize();
    return size;
}

int ReplayCamera::GetStreamSize(const StreamFormatVersion& version) const
{
    // 64 bytes of placement, 12 of centre, 3 x 16 of axes with extents, 36 of floats, 12 of
    // integers and 8 of links make 180.
    return SceneObject::GetStreamSize(version) + 180;
}

} // namespace Fm3
