/*
 * Gives a sound channel a place in the scene graph: whenever render states are updated, the node
 * copies its world position and rotation into a 3-D channel. It draws nothing itself.
 */
#include "engine/platform/services/sound/SoundNode.h"

#include "engine/platform/services/sound/Channel3d.h"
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
    // The bound is a single point at the node's position.
    worldBound->SetCenter(world.GetTranslate());
    worldBound->SetRadius(0.0f);
}

void SoundNode::UpdateRenderStateStacks(GlobalStateStack*, LightStack*)
{
    // Other channels have no position to set, and the cast below holds only for a Channel3d.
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

} // namespace Fm3
