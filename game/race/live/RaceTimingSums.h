#pragma once

#include "engine/foundation/core/Array.h"

#include <cstdint>

// The frame and physics timing of a run as the game server takes it with
// the run: over the frames that stepped physics, the sums of the frame rate
// and of its square, and the sums of the share of the frame the last racer
// step took (per mille) and of its square. The sums are 32-bit floats added
// in frame order, as the server reproduces them; each is sent as an integer
// cut toward zero, held at the int32 limits. A frame whose wall time is not
// positive adds nothing; the counts are those of the histories all the same.
class RaceTimingSums
{
public:
    // frameTimes: the wall time of each frame that stepped physics (s);
    // stepTimes: for the same frames, the last racer step's time (s; -1
    // when every racer was stopped).
    RaceTimingSums(const Fm3::Array<float>& frameTimes, const Fm3::Array<float>& stepTimes);

    // A float cut toward zero, held at the int32 limits; NaN gives 0.
    static std::int32_t ToInt32(float value);

    std::int32_t fpsSum;
    std::int32_t fpsSum2;
    std::int32_t fpsCount;
    std::int32_t physSum;
    std::int32_t physSum2;
    std::int32_t physCount;
};
