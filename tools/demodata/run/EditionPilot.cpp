/*
 * Turns the skier's place and speed into key states before each step. Steering, jump, tuck and
 * brake are decided in that order, because a jump suppresses the tuck and the brake. A fallen
 * skier gets no key held.
 */
#include "tools/demodata/run/EditionPilot.h"

#include "game/physics/controller/SkierController.h"
#include "game/physics/skier/Skier.h"

#include <cmath>

namespace DemoData
{

void EditionPilot::Steer(double time, Fm3::Skier& skier)
{
    Fm3::SkierController* controller = skier.GetController();
    const bool down = controller && controller->GetState() == Fm3::ControllerState::Fallen;
    const Fm3::Vector3f at = skier.GetPosition();
    Fm3::Vector3f velocity = skier.GetVelocity();
    // Written as a negated "less than" so that NaN, which fails every comparison, is caught along
    // with huge values.
    if (!(std::fabs(velocity.x) < 1000.0f) || !(std::fabs(velocity.z) < 1000.0f))
        velocity = Fm3::Vector3f::ZERO;
    // A speed reading of 10000 gives 36 km/h.
    const double kmh = skier.GetSpeed() * 0.0036;
    const bool finished = at.z > track.length;

    // The lateral speed is led towards the middle a second ahead.
    const float ahead = at.z + (velocity.z > 0.0f ? velocity.z : 0.0f);
    // The centre line's sideways change per unit of z, taken across two units around the point
    // ahead.
    const float slope = (track.CentreX(ahead + 1.0f) - track.CentreX(ahead - 1.0f)) / 2.0f;
    double wanted = 0.5 * (track.CentreX(ahead) - at.x) + slope * velocity.z;
    wanted = wanted > 5.0 ? 5.0 : (wanted < -5.0 ? -5.0 : wanted);
    const bool steering = !down && !finished;
    // Left is towards +x. The band of 0.4 to each side keeps the keys from flickering.
    keys.Set(skier, KeySteerLeft, steering && velocity.x < wanted - 0.4);
    keys.Set(skier, KeySteerRight, steering && velocity.x > wanted + 0.4);

    // Asked even while the skier is down, so that a kicker passed then is counted and not jumped
    // late.
    const bool jumping = jumps.Hold(time, at.z, velocity.z, !down && !finished, track.jumps);
    keys.Set(skier, KeyJump, jumping);

    // A tuck up to the cruise, then the brake holds it; after the finish
    // line only the brake.
    const bool tuck = !down && !finished && !jumping && kmh < cruise - 8.0;
    keys.Set(skier, KeyAccelerate, tuck);
    // Between the two limits the brake keeps its state: at a cruise of 55 it goes on above 57 and
    // off below 53, while the tuck ends at 47.
    bool brake = keys.IsHeld(KeyBrake);
    if (finished)
        brake = !down;
    else if (down || jumping)
        brake = false;
    else if (kmh > cruise + 2.0)
        brake = true;
    else if (kmh < cruise - 2.0)
        brake = false;
    keys.Set(skier, KeyBrake, brake);
}

} // namespace DemoData
