#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/services/sound/ChannelBinding.h"

namespace Fm3
{

// A channel of the stereo back end: its 3-D data and its volume and
// frequency slides are kept here for the software 3-D step, and whether it
// started since that step last ran.
struct StereoChannelBinding : ChannelBinding
{
    // A slide as asked for, stamped with the renderer's slide clock.
    struct Slide
    {
        double start = 0.0;
        double end = 0.0;
        double from = 0.0;
        double to = 0.0;
        bool pending = false;
    };

    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float outerVolume = 0.0f;
    bool muteBeyondMax = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    bool positionChanged = false;
    Slide frequencySlide;
    Slide volumeSlide;
    // Started since the last software 3-D step: the next step sets its
    // volume and pan at once instead of sliding them from the start values.
    bool started = false;
};

} // namespace Fm3
