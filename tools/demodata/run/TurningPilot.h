#pragma once

#include "tools/demodata/run/PilotJumps.h"
#include "tools/demodata/run/PilotKeys.h"
#include "tools/demodata/track/EditionTrack.h"

#include <vector>

namespace DemoData
{

// A pilot that skis an edition track cleanly but slowly, losing time on
// purpose: short turns across the piste from one gate to the next, passing
// each gate at its middle; the brake held whenever the skier goes faster
// than BrakeAbove, never a tuck; a jump off each kicker as the edition's
// pilot jumps. The cash opponents ski this way, so that a player who skis
// the course cleanly from the keyboard beats them. Only changes are passed
// to the skier.
class TurningPilot
{
public:
    // amplitude: metres to each side of the middle a turn reaches between
    // two gates; halfTurns: the turns from one gate to the next.
    TurningPilot(const EditionTrack& track, float amplitude, int halfTurns);

    // time: race time of the step about to be taken, in seconds.
    void Steer(double time, Fm3::Skier& skier);

    // The line the pilot follows at z: the middle, shifted by the turns.
    float LineX(float z) const;

    // The speed in km/h above which the brake is held.
    static constexpr double BrakeAbove = 30.0;

private:
    EditionTrack track;
    float amplitude;
    int halfTurns;
    // The gates' places along z, in order.
    std::vector<float> gates;
    PilotKeys keys;
    PilotJumps jumps;
};

} // namespace DemoData
