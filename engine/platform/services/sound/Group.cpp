/*
 * Keeps channels in a list of reusable slots and steers them together by writing their request
 * fields; their state is not changed here. Channel and group refer to each other: AddChannel sets
 * the channel's group and fills a slot, and a channel that leaves empties its slot through
 * RemoveChannel.
 */
#include "engine/platform/services/sound/Group.h"

#include "engine/platform/services/sound/Channel.h"
#include "engine/platform/services/sound/SoundNode.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Group, "Sound.Group", Object)

Group::Group() : volume(1.0f), channels(8, 8)
{
}

Group::~Group() = default;

namespace
{

void CollectChannels(Group* group, Spatial* object)
{
    if (!object)
        return;
    // Types are compared exactly, so objects of classes derived from Node or SoundNode are passed
    // over, with their children.
    if (object->GetType() == &Node::ClassType())
    {
        Node* node = static_cast<Node*>(object);
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectChannels(group, node->GetChild(i).Get());
    }
    else if (object->GetType() == &SoundNode::ClassType())
        group->AddChannel(static_cast<SoundNode*>(object)->GetChannel());
}

} // namespace

Group* Group::CreateSoundGroup(Spatial* scene)
{
    Group* group = new Group();
    CollectChannels(group, scene);
    return group;
}

void Group::AddChannel(Channel* channel)
{
    if (!channel)
        return;
    int freeSlot = -1;
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        if (channels[i] == channel)
            return;
        // The search goes on past a free slot, since the channel may be listed further on. In [A,
        // null, B], adding B changes nothing and adding C fills slot 1.
        if (!channels[i] && freeSlot < 0)
            freeSlot = i;
    }
    // Keeps this group alive while the channel leaves its old one.
    channel->SetGroup(this);
    if (freeSlot >= 0)
        channels[freeSlot] = channel;
    else
        channels.Append(channel);
}

void Group::RemoveChannel(Channel* channel)
{
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        // The slot is emptied, not removed, so the other channels keep their slot numbers for
        // GetChannel.
        if (channels[i] == channel)
            channels[i] = nullptr;
    }
}

void Group::Pause()
{
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        // Stopped channels get no request, so a later Resume, which picks paused ones, does not
        // start them.
        if (channels[i] && channels[i]->IsPlaying())
            channels[i]->request = Channel::RequestPause;
    }
}

void Group::Resume()
{
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        if (channels[i] && channels[i]->IsPaused())
            channels[i]->request = Channel::RequestPlay;
    }
}

void Group::Stop()
{
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        if (channels[i])
            channels[i]->request = Channel::RequestStop;
    }
}

Channel* Group::GetChannel(int slot) const
{
    return slot >= 0 && slot < channels.GetQuantity() ? channels[slot] : nullptr;
}

} // namespace Fm3
