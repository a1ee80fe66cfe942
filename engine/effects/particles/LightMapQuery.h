#pragma once

#include <cstdint>

namespace Fm3
{

// A grey-scale map over a world x/z rectangle that says how much light falls
// on a point: the particle systems light their particles with it. The
// landscape's distribution map, built above this library, implements it.
class LightMapQuery
{
public:
    // The map's value at (x, z): -1 outside the rectangle, else 0 to 255;
    // the nearest sample, or with bilinear the blend of the four around it.
    virtual std::int32_t GetValue(float x, float z, bool bilinear) const = 0;
    virtual ~LightMapQuery();

protected:
    LightMapQuery() = default;
    LightMapQuery(const LightMapQuery&) = default;
    LightMapQuery& operator=(const LightMapQuery&) = default;
};

} // namespace Fm3
