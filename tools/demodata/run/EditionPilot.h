#pragma once

#include "tools/demodata/run/PilotJumps.h"
#include "tools/demodata/run/PilotKeys.h"
#include "tools/demodata/track/EditionTrack.h"

namespace DemoData
{

// The input of the demo run on an edition track, decided before every step
// from the race time and the skier's place and speed: a tuck from the start
// up to the cruising speed, then the brake holding it; steering that leads
// the skier along the piste's middle (and so through every gate); a jump
// off each of the track's kickers, the key held long enough for the skier
// to press into the snow and spring off at the lip; after the finish line only the brake. Only
// changes are passed to the skier, so its record holds few events.
class EditionPilot
{
public:
    // cruise: the speed in km/h the pilot holds (Cruise unless given); a few
    // pilots at different speeds make runs of different times.
    explicit EditionPilot(const EditionTrack& track, double cruise = Cruise) : track(track), cruise(cruise) {}

    // time: race time of the step about to be taken, in seconds.
    void Steer(double time, Fm3::Skier& skier);

    // Cruising speed in km/h.
    static constexpr double Cruise = 55.0;

private:
    EditionTrack track;
    double cruise;
    PilotKeys keys;
    PilotJumps jumps;
};

} // namespace DemoData
