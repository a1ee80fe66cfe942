#pragma once

#include "engine/foundation/math/Vector3f.h"

#include <cstdint>

namespace Fm3
{

// The answer of a ground query: where the ground lies under a point and
// which way it faces.
struct GroundHit
{
    Vector3f point;  // on the ground
    Vector3f normal; // unit, pointing out of the ground
    // Preset by the caller; the terrain leaves it as it was.
    float parameter = 0.0f;
    // The surface id of the ground found; 0 for plain terrain, which counts
    // as accepted ground.
    std::int32_t surface = 0;
};

} // namespace Fm3
