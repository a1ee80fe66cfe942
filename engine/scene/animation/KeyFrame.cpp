/*
 * Reads and writes one timed pose, a translation and a rotation, as a flat record with no links of
 * its own. Load and Save must keep the same field order, and GetStreamSize must match it.
 */
#include "engine/scene/animation/KeyFrame.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(KeyFrame, "Fm3.KeyFrame", SceneObject)
FM3_IMPLEMENT_FACTORY(KeyFrame)

KeyFrame::KeyFrame() : time(0.0)
{
}

KeyFrame::~KeyFrame() = default;

void KeyFrame::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    float t[3] = {};
    float r[4] = {};
    // The pose goes through local arrays, so a failed read leaves translation and rotation as they
    // were.
    if (!stream.ReadValue8(time) || !stream.ReadValues4(3, t) || !stream.ReadValues4(4, r))
        return;
    translation = Vector3f(t[0], t[1], t[2]);
    rotation = Quaternionf(r[0], r[1], r[2], r[3]);
}

void KeyFrame::Save(Stream& stream)
{
    SceneObject::Save(stream);
    const float t[3] = {translation.x, translation.y, translation.z};
    // The scalar part w comes first, matching the constructor order used in Load.
    const float r[4] = {rotation.w, rotation.x, rotation.y, rotation.z};
    stream.WriteValue8(time);
    stream.WriteValues4(3, t);
    stream.WriteValues4(4, r);
}

int KeyFrame::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(KeyFrame) - sizeof(SceneObject));
}

int KeyFrame::GetStreamSize(const StreamFormatVersion& version) const
{
    // 8 bytes of time, 12 of translation and 16 of rotation.
    return SceneObject::GetStreamSize(version) + 36;
}

} // namespace Fm3
