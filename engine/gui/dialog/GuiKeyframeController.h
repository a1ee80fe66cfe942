#pragma once

#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/animation/KeyframeController.h"

namespace Fm3
{

// What the dialog animators' controllers share: a keyframe controller that
// holds its first key until the start time + delay, runs linearly through its
// keys, evenly spaced over the duration, and holds the last one after. The
// five kinds differ only in their keys.
class GuiKeyframeController : public KeyframeController
{
protected:
    GuiKeyframeController(double startTime, double delay, double duration);

    // The translation keys (count of them) and, when rotations is not null,
    // as many rotation keys on times of their own with the same values.
    void SetKeys(int count, const Vector3f* translations, const Quaternionf* rotations);

    // The rotation by the angle (radians) about the unit axis.
    static Quaternionf AxisAngle(const Vector3f& axis, float angle);

private:
    float keyDuration;
};

} // namespace Fm3
