/*
 * Starts a channel stopped and without a request, and takes it off its old group's list when it
 * changes groups or is destroyed.
 */
#include "engine/platform/services/sound/Channel.h"

#include "engine/platform/services/sound/Group.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Channel, "Sound.Channel", SceneObject)

Channel::Channel()
    : currentVolume(1.0f), currentFrequency(-1), loop(false), timeout(-1.0), state(StateStopped),
      request(RequestNone)
{
}

Channel::~Channel()
{
    if (group)
        group->RemoveChannel(this);
}

void Channel::SetGroup(Group* newGroup)
{
    // Only the old group's list is changed here; AddChannel fills the slot in the new one.
    if (group && group.Get() != newGroup)
        group->RemoveChannel(this);
    group = newGroup;
}

} // namespace Fm3
