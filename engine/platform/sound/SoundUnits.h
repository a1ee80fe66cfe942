#pragma once

namespace Fm3
{

// The engine's sound values as the sound library takes them. Every
// conversion to a whole number cuts toward zero.
class SoundUnits
{
public:
    // Volume 0..1 → 0..100 and pan -1..1 → -100..100, not limited.
    static int Volume(float volume);
    static int Pan(float pan);
    static int ClampedVolume(float volume);
    static int ClampedPan(float pan);
    // Radians → degrees through 3.14 (2π gives 360, 3.14 gives 180).
    static int Degrees(float radians);
    // Degrees of a sample's cone: whatever is above 360 as an unsigned
    // number (a negative angle too) becomes 360.
    static unsigned SampleDegrees(float radians);
    // Degrees of a channel's cone, limited to 0..360.
    static int ClampedDegrees(float radians);
    static int Milliseconds(float seconds);
    // The attribute values, or the marker that leaves the attribute as it
    // is (-1 for frequency and volume, -101 for pan) when out of range.
    static int AttributeFrequency(float frequency);
    static int AttributeVolume(float volume);
    static int AttributePan(float pan);
};

} // namespace Fm3
