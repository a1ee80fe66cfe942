#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"

namespace Fm3
{

class Channel;

// A place in the scene graph that carries one sound channel; it draws
// nothing and its bound is the point of its world translation.
class SoundNode : public Spatial
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    explicit SoundNode(Channel* channel = nullptr);
    ~SoundNode() override;

    Channel* GetChannel() const;
    void SetChannel(Channel* newChannel);

    // Stream form after the spatial part: a link to the channel (null for
    // none); the channel is registered with the node.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    void ComputeWorldBound() override;
    // In place of the render states: copies the world translation and
    // rotation into the channel's position and orientation when the channel
    // is placed in the world (a Channel3d); a plain channel is left alone.
    void UpdateRenderStateStacks(GlobalStateStack* stacks, LightStack* lightStack) override;
    void GatherRenderStates(GlobalStateStack* stacks, LightStack* lightStack) override;
    void Draw(Renderer* renderer, bool flag) override;
    // Binds the channel to the sound renderer (when both are there); nothing
    // goes to the graphics renderer.
    void SelectEffect(Renderer* renderer, SoundRenderer* sound) override;

private:
    Pointer<Channel> channel;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SoundNode)
