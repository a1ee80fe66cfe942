#include "tools/demodata/run/TrainingPilot.h"

#include "game/physics/controller/SkierController.h"
#include "game/physics/skier/Skier.h"

#include <cmath>

namespace DemoData
{

namespace
{

// The tucks and the jumps, in race seconds.
struct Span
{
    double from;
    double to;
};
constexpr Span Tucks[] = {{22.0, 26.0}, {58.0, 63.0}, {96.0, 100.0}};
constexpr Span Jumps[] = {{30.0, 30.9}, {45.0, 45.9}, {70.0, 70.9}, {85.0, 85.9}, {105.0, 105.9}};

bool Within(const Span* spans, int count, double t)
{
    for (int i = 0; i < count; ++i)
    {
        if (t >= spans[i].from && t < spans[i].to)
            return true;
    }
    return false;
}

// Cruising speed in km/h.
constexpr double Cruise = 24.0;

} // namespace

TrackLayout TrainingPilot::Layout()
{
    TrackLayout layout;
    layout.length = 1200.0f;
    layout.fall = 0.1f;
    return layout;
}

TrackConfig TrainingPilot::Track()
{
    TrackConfig track;
    track.checkpoints = {300, 600, 900, 1160};
    return track;
}

void TrainingPilot::Steer(double time, Fm3::Skier& skier)
{
    Fm3::SkierController* controller = skier.GetController();
    const bool down = controller && controller->GetState() == Fm3::ControllerState::Fallen;
    const Fm3::Vector3f at = skier.GetPosition();
    Fm3::Vector3f velocity = skier.GetVelocity();
    if (!(std::fabs(velocity.x) < 1000.0f))
        velocity = Fm3::Vector3f::ZERO;
    const double kmh = skier.GetSpeed() * 0.0036;

    // The swing: the left turn held for a while at speed carries the skier
    // into the boards at x = 18. Afterwards 3 m either side of the middle by
    // turns, the lateral speed led towards the place.
    bool left = false;
    bool right = false;
    if (swing && time >= SwingTime && time < SwingTime + 1.2)
        left = !down;
    else if (swing && time >= SwingTime + 1.2 && time < SwingTime + 4.0)
        left = right = false;
    else
    {
        const double target = time >= 16.0 ? (std::fmod(time - 16.0, 16.0) < 8.0 ? 3.0 : -3.0) : 0.0;
        double wanted = 0.4 * (target - at.x);
        wanted = wanted > 4.0 ? 4.0 : (wanted < -4.0 ? -4.0 : wanted);
        left = !down && velocity.x < wanted - 0.5;
        right = !down && velocity.x > wanted + 0.5;
    }
    keys.Set(skier, KeySteerLeft, left);
    keys.Set(skier, KeySteerRight, right);

    const bool tuck = time < 2.0 || Within(Tucks, 3, time);
    keys.Set(skier, KeyAccelerate, !down && tuck);
    // The brake holds the cruise outside the tucks.
    bool brake = keys.IsHeld(KeyBrake);
    if (down || tuck || time < SwingTime + 4.0)
        brake = false;
    else if (kmh > Cruise + 2.0)
        brake = true;
    else if (kmh < Cruise - 2.0)
        brake = false;
    keys.Set(skier, KeyBrake, brake);
    keys.Set(skier, KeyJump, !down && Within(Jumps, 5, time));
}

} // namespace DemoData
