#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/services/sound/Channel.h"

namespace Fm3
{

// A channel placed in the world; the renderer hands its position,
// orientation and velocity to the 3-D sound at its ticks. A sound node
// carrying the channel keeps its position and orientation on its own world
// frame.
class Channel3d : public Channel
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    explicit Channel3d(Source* source = nullptr);
    ~Channel3d() override;

    // Stream form after the channel part: position (3 floats), orientation
    // (9 floats, row by row), velocity (3 floats), floats minimum and
    // maximum distance, inner and outer angle, outer volume, byte mute beyond
    // maximum (81 bytes). A loaded channel's cone is as wide inside as
    // outside; without parameters of its own it takes the source's when
    // linked and keeps them as its own.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    Vector3f position;
    Matrix3f orientation;
    Vector3f velocity;
    // The renderer sends the parameters below at its next tick and clears it;
    // game code sets it again after changing them.
    bool parametersChanged;
    float minDistance;
    float maxDistance;
    // Sound cone, radians.
    float innerAngle;
    float outerAngle;
    float outerVolume;
    bool muteBeyondMax;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Channel3d)
