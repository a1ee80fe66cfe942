#include "engine/platform/services/sound/SoundNode.h"

#include "engine/platform/services/sound/Channel.h"
#include "engine/scene/bounds/BoundingVolume.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SoundNode, "Sound.SoundNode", Spatial)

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

void SoundNode::ComputeWorldBound()
{
    worldBound->SetCenter(world.GetTranslate());
    worldBound->SetRadius(0.0f);
}

void SoundNode::GatherRenderStates(GlobalStateStack*, LightStack*)
{
}

void SoundNode::Draw(Renderer*, bool)
{
}

} // namespace Fm3
