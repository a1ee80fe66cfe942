#pragma once

#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class SoundRenderer;

// The sound data a channel plays, with the defaults the renderer gives the
// device for it (volume, distances and cone of the 3-D sound) and the most
// channels of it that may play at once.
class Source : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int DefaultChannelLimit = 16;

    Source();
    ~Source() override;

    SoundRenderer* GetRenderer() const { return renderer; }
    // Set by the renderer when it binds or unbinds the source.
    void SetRenderer(SoundRenderer* newRenderer) { renderer = newRenderer; }

    // Stream form after the scene-object part: floats minimum distance,
    // maximum distance, inner angle, outer angle, outer volume and volume,
    // bytes 3-D and mute beyond maximum, 4 reserved bytes, int32 channel
    // limit (34 bytes). A loaded source has its cone open, its maximum
    // distance a thousand times its minimum, no muting, and a limit of 16 in
    // place of 0; its defaults are sent again.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    float volume;
    float minDistance;
    float maxDistance;
    // Sound cone, radians.
    float innerAngle;
    float outerAngle;
    float outerVolume;
    // Set when a channel placed in the world is bound to it: the device
    // sample is then made mono.
    bool is3d;
    bool muteBeyondMax;
    int channelLimit;
    // The renderer sends the defaults at its next update and clears it.
    bool parametersChanged;

private:
    char reserved[4];
    SoundRenderer* renderer;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Source)
