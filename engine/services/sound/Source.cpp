/*
 * Holds a sound's playback defaults and moves them to and from a stream. Load and Save handle the
 * fields in the same order, which fixes the stream layout, so a change to one needs the same
 * change in the other and in GetStreamSize. Load then replaces some of the values it has read.
 */
#include "engine/services/sound/Source.h"

#include "engine/foundation/stream/Stream.h"

#include <cstdint>
#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Source, "Sound.Source", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(Source)

namespace
{

constexpr float FullCircle = 6.2831853f;

} // namespace

Source::Source()
    : volume(1.0f), minDistance(1.0f), maxDistance(10.0f), innerAngle(FullCircle), outerAngle(FullCircle),
      outerVolume(0.0f), is3d(false), muteBeyondMax(true), channelLimit(DefaultChannelLimit),
      parametersChanged(true), reserved{0, 0, 0, 0}, renderer(nullptr)
{
}

Source::~Source() = default;

void Source::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    stream.ReadValue4(minDistance);
    stream.ReadValue4(maxDistance);
    stream.ReadValue4(innerAngle);
    stream.ReadValue4(outerAngle);
    stream.ReadValue4(outerVolume);
    stream.ReadValue4(volume);
    stream.ReadBool(is3d);
    stream.ReadBool(muteBeyondMax);
    stream.ReadBytes(4, reserved);
    std::int32_t limit = 0;
    stream.ReadValue4(limit);
    // The stored value was read only to keep the stream position right. The inner angle and the
    // maximum distance below are replaced in the same way: a minimum of 2 gives a maximum of about
    // 2000.
    muteBeyondMax = false;
    parametersChanged = true;
    innerAngle = FullCircle;
    maxDistance = minDistance / 0.001f;
    channelLimit = limit == 0 ? DefaultChannelLimit : limit;
}

void Source::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(minDistance);
    stream.WriteValue4(maxDistance);
    stream.WriteValue4(innerAngle);
    stream.WriteValue4(outerAngle);
    stream.WriteValue4(outerVolume);
    stream.WriteValue4(volume);
    stream.WriteBool(is3d);
    stream.WriteBool(muteBeyondMax);
    stream.WriteBytes(4, reserved);
    stream.WriteValue4(static_cast<std::int32_t>(channelLimit));
}

int Source::GetStreamSize(const StreamFormatVersion& version) const
{
    // Six floats (24), two bools (2), the reserved bytes (4) and the limit (4) make 34.
    return SceneObject::GetStreamSize(version) + 34;
}

} // namespace Fm3
