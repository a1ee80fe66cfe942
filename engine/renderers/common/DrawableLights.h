#pragma once

#include "engine/scene/camera/Light.h"

namespace Fm3
{

class Geometry;
class LockableGeometry;

// The lights a draw may switch on, shared by both back ends: the drawable's
// gathered lights, up to the device's light count.
int UsableLights(const Geometry* geometry, int maxLights);
int UsableLights(const LockableGeometry* geometry, int maxLights);

// The drawable's gathered light i.
Light* LightAt(const Geometry* geometry, int i);
Light* LightAt(const LockableGeometry* geometry, int i);

// Calls visit(i, light) for each of the drawable's first count lights that
// is switched on.
template <typename Owner, typename Visit>
void VisitLightsOn(const Owner* owner, int count, Visit visit)
{
    for (int i = 0; i < count; ++i)
    {
        Light* light = LightAt(owner, i);
        if (light && light->IsOn())
            visit(i, light);
    }
}

} // namespace Fm3
