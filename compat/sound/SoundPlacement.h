#pragma once

#include "compat/sound/SoundLibrary.h"

namespace Fm3
{

// Where a 3-D channel is heard: its gain from the distance and the cone, and
// its pan from the direction to the listener's right.
class SoundPlacement
{
public:
    struct Listener
    {
        SoundVector position;
        SoundVector front = {0.0f, 0.0f, 1.0f};
        SoundVector top = {0.0f, -1.0f, 0.0f};
        float distanceFactor = 1.0f;
        float rolloffFactor = 1.0f;
        float dopplerFactor = 1.0f;
    };

    struct Emitter
    {
        int mode = Sound3dNormal;
        SoundVector position;
        SoundVector orientation;
        float minDistance = 1.0f;
        float maxDistance = 10000.0f;
        int insideAngle = 360;
        int outsideAngle = 360;
        int outsideVolume = 100;
    };

    float gain = 1.0f;
    float pan = 0.0f;

    static SoundPlacement Place(const Listener& listener, const Emitter& emitter);
};

} // namespace Fm3
