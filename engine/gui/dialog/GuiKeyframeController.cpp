/*
 * Prepares the timing and the key arrays of the dialog controllers. The constructor shifts time so
 * that key time 0 falls at start plus delay; SetKeys then copies the caller's keys and spreads
 * their times over the stored duration.
 */
#include "engine/gui/dialog/GuiKeyframeController.h"

#include "engine/foundation/core/SystemCalls.h"

#include <cmath>

namespace Fm3
{

namespace
{

template <typename T>
T* NewBlock(int count)
{
    return static_cast<T*>(SystemCalls::Allocate(sizeof(T) * static_cast<std::size_t>(count)));
}

// count times spread evenly from 0 to the duration.
FloatArray* KeyTimes(int count, float duration)
{
    float* times = NewBlock<float>(count);
    // Three keys over 0.25 s fall at 0, 0.125 and 0.25; a lone key gets 0, which avoids dividing
    // by zero.
    for (int i = 0; i < count; ++i)
        times[i] = count > 1 ? duration * static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
    return new FloatArray(count, times);
}

} // namespace

GuiKeyframeController::GuiKeyframeController(double startTime, double delay, double duration)
    : keyDuration(static_cast<float>(duration))
{
    SetPhase(-(startTime + delay));
    SetFrequency(1.0);
    SetMinTime(0.0);
    SetMaxTime(duration);
    SetRepeatType(RepeatClamp);
}

void GuiKeyframeController::SetKeys(int count, const Vector3f* translations, const Quaternionf* rotations)
{
    // Copied, since the subclasses pass local arrays that end with their constructors.
    Vector3f* places = NewBlock<Vector3f>(count);
    for (int i = 0; i < count; ++i)
        places[i] = translations[i];
    translationTimes = KeyTimes(count, keyDuration);
    translationData = new Vector3fArray(count, places);
    if (!rotations)
        return;
    Quaternionf* turns = NewBlock<Quaternionf>(count);
    for (int i = 0; i < count; ++i)
        turns[i] = rotations[i];
    // A separate copy, so that the two tracks do not hold the same array.
    rotationTimes = new FloatArray(*translationTimes);
    rotationData = new QuaternionfArray(count, turns);
}

Quaternionf GuiKeyframeController::AxisAngle(const Vector3f& axis, float angle)
{
    // A quaternion takes half the angle: 90 degrees about y gives w and y of about 0.707.
    const float half = 0.5f * angle;
    const float s = std::sin(half);
    return Quaternionf(std::cos(half), s * axis.x, s * axis.y, s * axis.z);
}

} // namespace Fm3
