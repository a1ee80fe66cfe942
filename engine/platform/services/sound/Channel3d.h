#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/platform/services/sound/Channel.h"

namespace Fm3
{

// A channel placed in the world; the renderer hands its velocity to the 3-D
// sound at its update.
class Channel3d : public Channel
{
    FM3_DECLARE_TYPE

public:
    Channel3d();
    ~Channel3d() override;

    Vector3f velocity;
};

} // namespace Fm3
