/*
 * Gives a channel a place, a velocity and a sound cone, and streams them. Load fills the fields
 * from the stream, then Link may replace the distances and the cone with those of the source.
 * Load, Save and GetStreamSize must change together.
 */
#include "engine/services/sound/Channel3d.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/services/sound/Source.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Channel3d, "Sound.Channel3d", Channel)
FM3_IMPLEMENT_FACTORY(Channel3d)

namespace
{

constexpr float FullCircle = 6.2831853f;

} // namespace

// parametersChanged starts true, so the first tick sends the parameters; it is not streamed. With
// both angles at the full circle the default cone leaves no direction outside it.
Channel3d::Channel3d(Source* source)
    : Channel(source), position(0.0f, 0.0f, 0.0f), orientation(Matrix3f::IDENTITY), velocity(0.0f, 0.0f, 0.0f),
      parametersChanged(true), minDistance(1.0f), maxDistance(100.0f), innerAngle(FullCircle),
      outerAngle(FullCircle), outerVolume(0.0f), muteBeyondMax(false)
{
}

Channel3d::~Channel3d() = default;

void Channel3d::Load(Stream& stream, StreamLink* record)
{
    Channel::Load(stream, record);
    stream.ReadValue4(position.x);
    stream.ReadValue4(position.y);
    stream.ReadValue4(position.z);
    float entries[9] = {};
    stream.ReadValues4(9, entries);
    orientation = Matrix3f(entries[0], entries[1], entries[2], entries[3], entries[4], entries[5], entries[6],
                           entries[7], entries[8]);
    stream.ReadValue4(velocity.x);
    stream.ReadValue4(velocity.y);
    stream.ReadValue4(velocity.z);
    stream.ReadValue4(minDistance);
    stream.ReadValue4(maxDistance);
    stream.ReadValue4(innerAngle);
    stream.ReadValue4(outerAngle);
    stream.ReadValue4(outerVolume);
    stream.ReadBool(muteBeyondMax);
    // The stored inner angle is read only to keep the stream position. With 1.0 inside and 2.0
    // outside, both become 2.0 here.
    innerAngle = outerAngle;
}

void Channel3d::Link(Stream& stream, StreamLink* record)
{
    Channel::Link(stream, record);
    // Asked for after Channel::Link, which resolves the stored source link.
    Source* source = GetSource();
    if (ownParameters || !source)
        return;
    minDistance = source->minDistance;
    maxDistance = source->maxDistance;
    innerAngle = source->innerAngle;
    outerAngle = source->outerAngle;
    outerVolume = source->outerVolume;
    muteBeyondMax = false;
    // Set last. It is saved with the channel, so after a reload Link returns early and does not
    // take the source's values again.
    ownParameters = true;
}

void Channel3d::Save(Stream& stream)
{
    Channel::Save(stream);
    stream.WriteValue4(position.x);
    stream.WriteValue4(position.y);
    stream.WriteValue4(position.z);
    stream.WriteValues4(9, orientation.GetEntries());
    stream.WriteValue4(velocity.x);
    stream.WriteValue4(velocity.y);
    stream.WriteValue4(velocity.z);
    stream.WriteValue4(minDistance);
    stream.WriteValue4(maxDistance);
    stream.WriteValue4(innerAngle);
    stream.WriteValue4(outerAngle);
    stream.WriteValue4(outerVolume);
    stream.WriteBool(muteBeyondMax);
}

int Channel3d::GetStreamSize(const StreamFormatVersion& version) const
{
    // Position 3, orientation 9, velocity 3 and five parameters make 20 floats, or 80 bytes, and
    // the bool adds one.
    return Channel::GetStreamSize(version) + 81;
}

} // namespace Fm3
