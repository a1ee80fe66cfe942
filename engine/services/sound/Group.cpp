/*
 * Keeps a list of channel slots and turns pause, resume and stop into request marks, which the
 * renderer carries out later. Channels come in through AddChannel, which the scene walk also uses,
 * or through Link after a load. The slots are plain pointers that keep no channel alive, so a
 * leaving channel only empties its slot and every loop tests for null before using one.
 */
#include "engine/services/sound/Group.h"

#include "engine/services/sound/Channel.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/graph/Node.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Group, "Sound.Group", Object)
FM3_IMPLEMENT_FACTORY(Group)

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
    // The types are compared exactly, so an object of a class derived from Node or SoundNode is
    // passed over. A sound node without a channel hands on null, which AddChannel ignores.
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
    // The search goes on after a free slot is found, since the channel may stand further back.
    // With slots (null, A), adding A changes nothing, while adding B fills slot 0.
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        if (channels[i] == channel)
            return;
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
        // The slot is emptied, not removed, so the other channels keep their slot numbers and
        // AddChannel can use it again.
        if (channels[i] == channel)
            channels[i] = nullptr;
    }
}

void Group::Pause()
{
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        // Only the state the renderer last wrote counts: a stopped channel whose play request is
        // still waiting is passed over.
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

void Group::Load(Stream& stream, StreamLink* record)
{
    Object::Load(stream, record);
    int count = 0;
    // The count is checked against the bytes left: each slot has a link.
    stream.ReadCount(count, 4);
    stream.ReadValue4(volume);
    channels = Array<Channel*>(count > 0 ? count : 8, 8);
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        stream.ReadValue4(id);
        // The ids are noted in slot order, and Link takes them back in the same order. The null
        // appended for each gives the list its full length, which Link loops over.
        record->AddId(id);
        channels.Append(nullptr);
    }
}

void Group::Link(Stream& stream, StreamLink* record)
{
    Object::Link(stream, record);
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        // The id is taken before any test, so a skipped slot still uses up its own id and the
        // later slots stay in step.
        Object* object = stream.GetLinkedObject(record->GetNextId());
        if (!object || !object->IsKindOf(Channel::ClassType()))
            continue;
        Channel* channel = static_cast<Channel*>(object);
        bool listed = false;
        // A channel named twice keeps its first slot: links A, A, B give the slots A, null, B.
        for (int j = 0; j < channels.GetQuantity(); ++j)
            listed = listed || channels[j] == channel;
        if (listed)
            continue;
        // The channel then clears its slot when it is destroyed.
        channel->SetGroup(this);
        channels[i] = channel;
    }
}

bool Group::Register(Stream& stream, Object* owner, const char* streamName)
{
    // This way out comes before the loop, so a group registered by an owner does not register its
    // channels in this call.
    if (owner)
        return Object::Register(stream, owner, GetName().GetText());
    if (!Object::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < channels.GetQuantity(); ++i)
    {
        if (channels[i])
            channels[i]->Register(stream, this, streamName);
    }
    return true;
}

void Group::Save(Stream& stream)
{
    Object::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(channels.GetQuantity()));
    stream.WriteValue4(volume);
    for (int i = 0; i < channels.GetQuantity(); ++i)
        stream.WriteLink(channels[i]);
}

int Group::GetStreamSize(const StreamFormatVersion& version) const
{
    // Count and volume take 4 bytes each and every slot 4 more, empty or not: three slots make 20
    // bytes.
    return Object::GetStreamSize(version) + 8 + 4 * channels.GetQuantity();
}

Channel* Group::GetChannel(int slot) const
{
    return slot >= 0 && slot < channels.GetQuantity() ? channels[slot] : nullptr;
}

} // namespace Fm3
