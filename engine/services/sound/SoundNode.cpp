/*
 * Ties a sound channel to a place in the scene graph. The scene's update and draw calls are put to
 * other use: the state update copies the node's world placement into a 3-D channel, and the effect
 * selection binds the channel to the sound renderer. Streaming stores the channel as a link that
 * Link turns back into a pointer.
 */
#include "engine/services/sound/SoundNode.h"

#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/SoundRenderer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/bounds/BoundingVolume.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SoundNode, "Sound.SoundNode", Spatial)
FM3_IMPLEMENT_FACTORY(SoundNode)

SoundNode::SoundNode(Channel* newChannel) : channel(newChannel)
{
}

SoundNode::~SoundNode() = default;

Channel* SoundNode::GetChannel() const
{
    return channel.Get();
}

void SoundNode::SetChannel(Channel* newChannel)
{
    channel = newChannel;
}

void SoundNode::Load(Stream& stream, StreamLink* record)
{
    Spatial::Load(stream, record);
    std::uint32_t id = 0;
    stream.ReadValue4(id);
    // Ids come back from GetNextId in the order they are added, so Link must resolve the spatial
    // part's ids first, as Load does here.
    record->AddId(id);
}

void SoundNode::Link(Stream& stream, StreamLink* record)
{
    Spatial::Link(stream, record);
    Object* object = stream.GetLinkedObject(record->GetNextId());
    // An object of another kind is dropped, which leaves the node without a channel.
    channel = object && object->IsKindOf(Channel::ClassType()) ? static_cast<Channel*>(object) : nullptr;
}

bool SoundNode::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!Spatial::Register(stream, owner, streamName))
        return false;
    if (channel)
        channel->Register(stream, this, streamName);
    return true;
}

void SoundNode::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.WriteLink(channel.Get());
}

int SoundNode::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four bytes for the link id that Load reads with ReadValue4.
    return Spatial::GetStreamSize(version) + 4;
}

void SoundNode::ComputeWorldBound()
{
    worldBound->SetCenter(world.GetTranslate());
    worldBound->SetRadius(0.0f);
}

void SoundNode::UpdateRenderStateStacks(GlobalStateStack*, LightStack*)
{
    if (!channel || !channel->IsKindOf(Channel3d::ClassType()))
        return;
    Channel3d* placed = static_cast<Channel3d*>(channel.Get());
    placed->position = world.GetTranslate();
    placed->orientation = world.GetRotate();
}

void SoundNode::GatherRenderStates(GlobalStateStack*, LightStack*)
{
}

void SoundNode::Draw(Renderer*, bool)
{
}

void SoundNode::SelectEffect(Renderer*, SoundRenderer* sound)
{
    if (sound && channel && channel->GetSource())
        sound->BindChannel(channel.Get());
}

} // namespace Fm3
