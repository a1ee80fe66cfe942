/*
 * Keeps a channel's links to its source, group and renderer consistent and streams its settings.
 * Loading takes two steps: Load reads the plain values and records the ids of source and group,
 * then Link turns those ids into objects. Register passes on to both objects so that they are
 * saved along with the channel.
 */
#include "engine/services/sound/Channel.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/services/sound/Source.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Channel, "Sound.Channel", SceneObject)
FM3_IMPLEMENT_FACTORY(Channel)

Channel::Channel(Source* newSource)
    : currentVolume(1.0f), currentFrequency(-1), loop(false), timeout(-1.0), state(StateStopped),
      request(RequestNone), ownParameters(false), releaseWhenFinished(false), source(newSource),
      hasGroupLink(false), previousTime(0.0), elapsed(0.0), renderer(nullptr)
{
}

// The renderer is told first, while source and group are still set; then the group drops its entry
// for this channel.
Channel::~Channel()
{
    if (renderer)
        renderer->UnbindChannel(this);
    source = nullptr;
    if (group)
        group->RemoveChannel(this);
}

// Leaves the old group unless it is the same one. The new group's own list is not touched here, so
// adding the channel there is up to the caller.
void Channel::SetGroup(Group* newGroup)
{
    if (group && group.Get() != newGroup)
        group->RemoveChannel(this);
    group = newGroup;
}

Source* Channel::GetSource() const
{
    return source.Get();
}

void Channel::SetSource(Source* newSource)
{
    source = newSource;
}

void Channel::SetTime(double time)
{
    // The first call has nothing to measure from: SetTime(2.0) leaves elapsed at 0, and
    // SetTime(2.5) then makes it 0.5. A previous time of 0 counts as none.
    if (previousTime > 0.0)
        elapsed = time - previousTime;
    previousTime = time;
}

void Channel::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    std::uint32_t sourceId = 0;
    std::uint32_t groupId = 0;
    stream.ReadValue4(sourceId);
    // Source first, then group: Link takes the ids back in this order.
    record->AddId(sourceId);
    stream.ReadValue4(groupId);
    record->AddId(groupId);
    // Kept for Link, which accepts a group only if the stream named one.
    hasGroupLink = groupId != 0;
    stream.ReadBool(ownParameters);
    stream.ReadValue4(currentVolume);
    stream.ReadBool(loop);
    std::int32_t frequency = -1;
    stream.ReadValue4(frequency);
    currentFrequency = frequency;
}

void Channel::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    Object* linkedSource = stream.GetLinkedObject(record->GetNextId());
    // A linked object of another type is treated as no source, which keeps the cast valid.
    source = linkedSource && linkedSource->IsKindOf(Source::ClassType()) ? static_cast<Source*>(linkedSource)
                                                                          : nullptr;
    Object* linkedGroup = stream.GetLinkedObject(record->GetNextId());
    // Through SetGroup, so that a group that listed this channel while its
    // own link names another (or none) lets go of it.
    if (hasGroupLink && linkedGroup && linkedGroup->IsKindOf(Group::ClassType()))
        SetGroup(static_cast<Group*>(linkedGroup));
    else
        SetGroup(nullptr);
    // Without parameters of its own the channel follows its source, so the volume read in Load is
    // replaced. This has to wait for Link, as the source is not known earlier.
    if (!ownParameters && source)
        currentVolume = source->volume;
}

bool Channel::Register(Stream& stream, Object* owner, const char* streamName)
{
    // When the base part declines, source and group are not visited either.
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    if (source)
        source->Register(stream, this, streamName);
    // A group registering its channels needs no reference back.
    if (group && group.Get() != owner)
        group->Register(stream, this, streamName);
    return true;
}

void Channel::Save(Stream& stream)
{
    SceneObject::Save(stream);
    // The order and widths here must match the reads in Load.
    stream.WriteLink(source.Get());
    stream.WriteLink(group.Get());
    stream.WriteBool(ownParameters);
    stream.WriteValue4(currentVolume);
    stream.WriteBool(loop);
    stream.WriteValue4(static_cast<std::int32_t>(currentFrequency));
}

int Channel::GetStreamSize(const StreamFormatVersion& version) const
{
    // Two ids, volume and frequency at 4 bytes each, plus two bools at 1 byte each: 16 + 2.
    return SceneObject::GetStreamSize(version) + 18;
}

} // namespace Fm3
