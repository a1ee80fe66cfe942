/*
 * Steers a skier down an edition track in slow turns, one step per call. LineX makes a sine line
 * from the gates and the track's middle; Steer looks that line up a little ahead and holds a
 * steering key until the sideways speed fits it. The jump is settled before the brake, since the
 * brake stays off while a jump is held.
 */
#include "tools/demodata/run/TurningPilot.h"

#include "game/physics/controller/SkierController.h"
#include "game/physics/skier/Skier.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/track/EditionSceneBuilder.h"

#include <cmath>

namespace DemoData
{

TurningPilot::TurningPilot(const EditionTrack& track, float amplitude, int halfTurns)
    : track(track), amplitude(amplitude), halfTurns(halfTurns), gates(EditionSceneBuilder::GateZ(track))
{
}

float TurningPilot::LineX(float z) const
{
    // Between two gates (the start and the finish line counting as such)
    // the line swings halfTurns times to a side and back to the middle.
    float from = 0.0f;
    float to = track.length;
    for (float gate : gates)
    {
        if (gate <= z)
            from = gate;
        else
        {
            to = gate;
            break;
        }
    }
    // With gates at 100 and 200 and two half turns, z = 125 gives a share of 0.25 and the full
    // amplitude to one side, z = 150 the middle.
    const float share = to > from ? (z - from) / (to - from) : 0.0f;
    return track.CentreX(z) + amplitude * std::sin(3.14159265f * static_cast<float>(halfTurns) * share);
}

void TurningPilot::Steer(double time, Fm3::Skier& skier)
{
    Fm3::SkierController* controller = skier.GetController();
    const bool down = controller && controller->GetState() == Fm3::ControllerState::Fallen;
    const Fm3::Vector3f at = skier.GetPosition();
    Fm3::Vector3f velocity = skier.GetVelocity();
    // The comparisons are negated so that a NaN speed, which fails every comparison, is replaced
    // by zero too.
    if (!(std::fabs(velocity.x) < 1000.0f) || !(std::fabs(velocity.z) < 1000.0f))
        velocity = Fm3::Vector3f::ZERO;
    const double kmh = skier.GetSpeed() * 0.0036;
    const bool finished = at.z > track.length;

    // The lateral speed is led towards the line half a second ahead.
    const float ahead = at.z + (velocity.z > 0.0f ? 0.5f * velocity.z : 0.0f);
    const float slope = (LineX(ahead + 1.0f) - LineX(ahead - 1.0f)) / 2.0f;
    double wanted = 0.8 * (LineX(ahead) - at.x) + slope * velocity.z;
    wanted = wanted > 8.0 ? 8.0 : (wanted < -8.0 ? -8.0 : wanted);
    const bool steering = !down && !finished;
    keys.Set(skier, KeySteerLeft, steering && velocity.x < wanted - 0.4);
    keys.Set(skier, KeySteerRight, steering && velocity.x > wanted + 0.4);

    const bool jumping = jumps.Hold(time, at.z, velocity.z, !down && !finished, track.jumps);
    keys.Set(skier, KeyJump, jumping);

    keys.Set(skier, KeyAccelerate, false);
    keys.Set(skier, KeyBrake, !down && (finished || (!jumping && kmh > BrakeAbove)));
}

} // namespace DemoData
