/*
 * Starts a 3-D channel at the origin, unrotated and at rest, until others write its fields.
 */
#include "engine/platform/services/sound/Channel3d.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Channel3d, "Sound.Channel3d", Channel)

Channel3d::Channel3d()
    : position(0.0f, 0.0f, 0.0f), orientation(Matrix3f::IDENTITY), velocity(0.0f, 0.0f, 0.0f)
{
}

Channel3d::~Channel3d() = default;

} // namespace Fm3
