#pragma once

namespace Fm3
{

class SkierController;

// How the skis of a run behave, from the player's ski set-up (carve, grip
// and speed, each 0 to 99) and the run's weather: the controller's turn
// rates, proportional grip, grip limits and glide friction by posture
// index. The values are part of every recorded run, so they are computed
// in single precision in a fixed order.
struct SkiParameters
{
    float turnRate[3];
    float gripRate[3];
    float gripLimit[3];
    float glideFriction;

    static SkiParameters Compute(int carve, int grip, int speed, int weather);

    // Writes the values into the controller; the three scales become 1.
    void ApplyTo(SkierController& controller) const;
};

} // namespace Fm3
