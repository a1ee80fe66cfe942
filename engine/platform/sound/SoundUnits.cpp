/*
 * Converts the engine's float sound values to the whole numbers the library takes. Each conversion
 * scales first and then goes through Truncate, so the limits and markers are applied to numbers
 * already cut.
 */
#include "engine/platform/sound/SoundUnits.h"

#include <algorithm>

namespace Fm3
{

namespace
{

// Cuts toward zero; values beyond what an int holds (and NaN) are pinned,
// where a plain conversion would be undefined.
int Truncate(float value)
{
    if (!(value == value))
        return 0;
    // The bound is the largest float below 2^31; the next one up would no longer fit an int.
    return static_cast<int>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

} // namespace

int SoundUnits::Volume(float volume)
{
    return Truncate(volume * 100.0f);
}

int SoundUnits::Pan(float pan)
{
    return Truncate(pan * 100.0f);
}

int SoundUnits::ClampedVolume(float volume)
{
    return std::clamp(Volume(volume), 0, 100);
}

int SoundUnits::ClampedPan(float pan)
{
    return std::clamp(Pan(pan), -100, 100);
}

int SoundUnits::Degrees(float radians)
{
    // With 3.14 as divisor 2π comes to about 360.18, which is cut to 360.
    return Truncate(radians / 3.14f * 180.0f);
}

unsigned SoundUnits::SampleDegrees(float radians)
{
    // -1 radian gives -57, which wraps to a huge unsigned number and so ends as 360.
    const unsigned degrees = static_cast<unsigned>(Degrees(radians));
    return degrees > 360u ? 360u : degrees;
}

int SoundUnits::ClampedDegrees(float radians)
{
    return std::clamp(Degrees(radians), 0, 360);
}

int SoundUnits::Milliseconds(float seconds)
{
    return Truncate(seconds * 1000.0f);
}

int SoundUnits::AttributeFrequency(float frequency)
{
    // NaN fails both comparisons and gives -1 as well.
    return frequency >= 100.0f && frequency <= 100000.0f ? Truncate(frequency) : -1;
}

int SoundUnits::AttributeVolume(float volume)
{
    // The range is tested after cutting, so 1.005 becomes 100 and passes, while 1.02 becomes 102
    // and gives -1.
    const int value = Volume(volume);
    return value >= 0 && value <= 100 ? value : -1;
}

int SoundUnits::AttributePan(float pan)
{
    const int value = Pan(pan);
    return value >= -100 && value <= 100 ? value : -101;
}

} // namespace Fm3
