#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/platform/services/sound/Channel.h"

namespace Fm3
{

// A channel placed in the world; the renderer hands its position,
// orientation and velocity to the 3-D sound at its ticks. A sound node
// carrying the channel keeps its position and orientation on its own world
// frame.
class Channel3d : public Channel
{
    FM3_DECLARE_TYPE

public:
    Channel3d();
    ~Channel3d() override;

    Vector3f position;
    Matrix3f orientation;
    Vector3f velocity;
};

} // namespace Fm3
