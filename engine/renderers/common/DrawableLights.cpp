/*
 * Gives geometries and lockable geometries the same two overloaded functions, so that the
 * VisitLightsOn template can walk the lights of either kind.
 */
#include "engine/renderers/common/DrawableLights.h"

#include "engine/scene/geometry/Geometry.h"
#include "engine/scene/geometry/LockableGeometry.h"

namespace Fm3
{

int UsableLights(const Geometry* geometry, int maxLights)
{
    // A null drawable has no lights. With 10 gathered and a limit of 8 the result is 8.
    const int count = geometry ? geometry->GetGatheredLightCount() : 0;
    return count < maxLights ? count : maxLights;
}

int UsableLights(const LockableGeometry* geometry, int maxLights)
{
    const int count = geometry ? geometry->GetLightCount() : 0;
    return count < maxLights ? count : maxLights;
}

Light* LightAt(const Geometry* geometry, int i)
{
    return geometry->GetGatheredLight(i);
}

Light* LightAt(const LockableGeometry* geometry, int i)
{
    return geometry->GetLight(i);
}

} // namespace Fm3
