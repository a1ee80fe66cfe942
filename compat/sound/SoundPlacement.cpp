/*
 * Works out how loud and how far to one side an emitter sounds to a listener, with no stored
 * state. Place first turns the emitter's position into an offset from the listener, then
 * multiplies a distance gain by a cone gain, and last projects the offset on the listener's right
 * for the pan.
 */
#include "compat/sound/SoundPlacement.h"

#include <algorithm>
#include <cmath>

namespace Fm3
{

namespace
{

SoundVector Minus(const SoundVector& a, const SoundVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const SoundVector& a, const SoundVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

SoundVector Cross(const SoundVector& a, const SoundVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const SoundVector& a)
{
    return std::sqrt(Dot(a, a));
}

} // namespace

SoundPlacement SoundPlacement::Place(const Listener& listener, const Emitter& emitter)
{
    SoundPlacement placed;
    if (emitter.mode == Sound3dOff)
        return placed;

    // The emitter as seen from the listener, in world axes.
    SoundVector offset = emitter.position;
    if (emitter.mode == Sound3dNormal)
        offset = Minus(emitter.position, listener.position);
    else
    {
        // Relative: x right, y up, z ahead of the listener.
        const SoundVector right = Cross(listener.front, listener.top);
        // The default top is (0, -1, 0), hence the negation: with the default front, right is (1,
        // 0, 0), up is (0, 1, 0) and p comes through unchanged.
        const SoundVector up = {-listener.top.x, -listener.top.y, -listener.top.z};
        const SoundVector& p = emitter.position;
        offset = {right.x * p.x + up.x * p.y + listener.front.x * p.z, right.y * p.x + up.y * p.y + listener.front.y * p.z,
                  right.z * p.x + up.z * p.y + listener.front.z * p.z};
    }
    const float length = Length(offset);
    const float distance = length * listener.distanceFactor;

    const float minimum = emitter.minDistance;
    const float maximum = std::max(emitter.maxDistance, minimum);
    if (minimum > 0.0f && distance > minimum)
    {
        // Past the maximum the gain stops falling. With minimum 1, rolloff 1 and distance 3 it is
        // 1 / (1 + 2), a third.
        const float held = std::min(distance, maximum);
        placed.gain = minimum / (minimum + listener.rolloffFactor * (held - minimum));
    }

    // The cone: how far off the emitter's heading the listener is.
    const float heading = Length(emitter.orientation);
    if (heading > 0.0f && length > 0.0f && emitter.insideAngle < 360)
    {
        const SoundVector back = {-offset.x, -offset.y, -offset.z};
        // Rounding can push the quotient just past 1, where acos gives NaN.
        const float cosine = std::clamp(Dot(back, emitter.orientation) / (length * heading), -1.0f, 1.0f);
        const float angle = std::acos(cosine) * 180.0f / 3.14159265f;
        const float inside = static_cast<float>(emitter.insideAngle) * 0.5f;
        const float outside = std::max(static_cast<float>(emitter.outsideAngle) * 0.5f, inside);
        const float outer = static_cast<float>(std::clamp(emitter.outsideVolume, 0, 100)) / 100.0f;
        float cone = 1.0f;
        // With angles of 90 and 180 (45 and 90 once halved) and outside volume 0, an angle of 67.5
        // gives 1 - 22.5 / 45 = 0.5.
        if (angle >= outside)
            cone = outer;
        else if (angle > inside)
            cone = 1.0f + (outer - 1.0f) * (angle - inside) / (outside - inside);
        placed.gain *= cone;
    }

    const SoundVector right = Cross(listener.front, listener.top);
    const float rightLength = Length(right);
    // An emitter at the listener, or a front parallel to top, has no side and keeps pan 0.
    if (length > 0.0f && rightLength > 0.0f)
        placed.pan = std::clamp(Dot(offset, right) / (length * rightLength), -1.0f, 1.0f);
    return placed;
}

} // namespace Fm3
