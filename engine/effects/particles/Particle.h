#pragma once

#include "engine/foundation/math/Vector3d.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"

#include <cstdint>

namespace Fm3
{

// One slot of a particle system's pool. A copy shares the attachment.
struct Particle
{
    bool alive = false;
    Vector3d position;
    // Unit direction of motion; the zero vector while the particle stands still.
    Vector3d direction;
    double speed = 0.0; // never negative
    double mass = 1.0;
    double friction = 0.5;
    double restitution = 0.5;
    // Seconds the particle lives; 0 for ever.
    double lifetime = 0.0;
    // Advanced only while the lifetime is limited.
    double age = 0.0;
    Vector3d previousPosition;
    double startSize = 1.0; // half-width of the quad
    double endSize = 1.0;
    double startAlpha = 0.0;
    double endAlpha = 0.0;
    std::int32_t frame = 0;
    // -1 the fixed frame; 0 cycle at 10 frames per second; 1 spread over the life.
    std::int32_t frameMode = -1;
    // Handed on by a point emitter; nothing here reads it.
    Pointer<Object> attachment;

    // age / lifetime, or 0 for an unlimited life.
    double LifeFraction() const { return lifetime > 0.0 ? age / lifetime : 0.0; }
    static double Blend(double start, double end, double fraction) { return start + fraction * (end - start); }
    double Size(double fraction) const { return Blend(startSize, endSize, fraction); }
    double Alpha(double fraction) const { return Blend(startAlpha, endAlpha, fraction); }
};

} // namespace Fm3
